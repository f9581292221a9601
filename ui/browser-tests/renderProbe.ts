// Counts the components React draws in the page, in all or by the part of the screen
// their first element sits in. It stands in for the developer tools' hook,
// which React calls after every commit; a component counts as drawn when its
// props or hook state are not the ones it had at the last commit (a memoised
// part that was skipped keeps both).
import type { Page } from "playwright-core";

/** Installs the counter before the page loads; `regions` are selectors of the parts to count in. */
export async function installRenderProbe(page: Page, regions: string[]): Promise<void> {
  await page.addInitScript((selectors: string[]) => {
    type Fiber = {
      tag: number;
      child: Fiber | null;
      sibling: Fiber | null;
      alternate: Fiber | null;
      stateNode: unknown;
      memoizedProps: unknown;
      memoizedState: unknown;
    };
    // Function, class, forward-ref, memo and simple memo components.
    const componentTags = new Set([0, 1, 11, 14, 15]);
    const hostTag = 5;
    const seen = new WeakMap<Fiber, { props: unknown; state: unknown }>();
    const counts: Record<string, number> = {};
    (window as unknown as { __renders: Record<string, number> }).__renders = counts;
    const regionOf = (fiber: Fiber): string | null => {
      let host: Fiber | null = fiber;
      while (host && host.tag !== hostTag) host = host.child;
      const element = host?.stateNode;
      if (!(element instanceof Element)) return null;
      return selectors.find((selector) => element.closest(selector)) ?? null;
    };
    const walk = (first: Fiber | null) => {
      for (let fiber = first; fiber; fiber = fiber.sibling) {
        if (componentTags.has(fiber.tag)) {
          const last = seen.get(fiber) ?? (fiber.alternate ? seen.get(fiber.alternate) : undefined);
          if (!last || last.props !== fiber.memoizedProps || last.state !== fiber.memoizedState) {
            const region = regionOf(fiber);
            if (region) counts[region] = (counts[region] ?? 0) + 1;
          }
          const now = { props: fiber.memoizedProps, state: fiber.memoizedState };
          seen.set(fiber, now);
          if (fiber.alternate) seen.set(fiber.alternate, now);
        }
        walk(fiber.child);
      }
    };
    (window as unknown as { __REACT_DEVTOOLS_GLOBAL_HOOK__: unknown }).__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
      supportsFiber: true,
      renderers: new Map(),
      inject: () => 1,
      onCommitFiberRoot: (_id: number, root: { current: Fiber }) => walk(root.current.child),
      onCommitFiberUnmount: () => {},
      onPostCommitFiberRoot: () => {},
      checkDCE: () => {},
    };
  }, regions);
}

/** Clears the counts. */
export async function resetRenders(page: Page): Promise<void> {
  await page.evaluate(() => {
    const counts = (window as unknown as { __renders: Record<string, number> }).__renders;
    for (const key of Object.keys(counts)) delete counts[key];
  });
}

/** The components drawn per region since the last reset (regions with none are left out). */
export function renders(page: Page): Promise<Record<string, number>> {
  return page.evaluate(() => ({ ...(window as unknown as { __renders: Record<string, number> }).__renders }));
}

/** Installs the counter over the whole page, for `rendersDuring`. */
export function installRenderCount(page: Page): Promise<void> {
  return installRenderProbe(page, ["html"]);
}

/** How many components rendered anywhere in the page while `work` ran. */
export async function rendersDuring(page: Page, work: () => Promise<void>): Promise<number> {
  const total = async () => (await renders(page)).html ?? 0;
  const before = await total();
  await work();
  return (await total()) - before;
}
