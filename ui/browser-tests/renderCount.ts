// Counts the components React renders, through the hook its developer tools
// use: a component counts once per commit it rendered in with new props or
// state. It shows what one key press renders beside the field typed in.
import type { Page } from "playwright-core";

/** Installs the counter; pass as openApp's `beforeLoad` (it must run before React loads). */
export async function installRenderCount(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const seen = new WeakMap<object, [unknown, unknown]>();
    const w = window as unknown as { __componentRenders: number; __REACT_DEVTOOLS_GLOBAL_HOOK__: unknown };
    w.__componentRenders = 0;
    // The fibers of a commit: the ones that ran their component (flag 1) with props or state not seen before.
    const count = (root: { current: any }) => {
      const stack = [root.current];
      while (stack.length > 0) {
        const fiber = stack.pop();
        const isComponent = typeof fiber.type === "function" || (fiber.type !== null && typeof fiber.type === "object");
        if (fiber.flags & 1 && isComponent) {
          const last = seen.get(fiber);
          if (!last || last[0] !== fiber.memoizedProps || last[1] !== fiber.memoizedState) w.__componentRenders++;
          seen.set(fiber, [fiber.memoizedProps, fiber.memoizedState]);
        }
        if (fiber.sibling) stack.push(fiber.sibling);
        if (fiber.child) stack.push(fiber.child);
      }
    };
    w.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
      supportsFiber: true,
      renderers: new Map(),
      isDisabled: false,
      inject: () => 1,
      checkDCE: () => {},
      onScheduleFiberRoot: () => {},
      onCommitFiberUnmount: () => {},
      onPostCommitFiberRoot: () => {},
      onCommitFiberRoot: (_id: number, root: { current: any }) => count(root),
    };
  });
}

/** How many components rendered while `work` ran. */
export async function rendersDuring(page: Page, work: () => Promise<void>): Promise<number> {
  const read = () => page.evaluate(() => (window as unknown as { __componentRenders: number }).__componentRenders);
  const before = await read();
  await work();
  return (await read()) - before;
}
