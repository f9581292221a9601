// Work that the first frame does not need waits until that frame has been
// painted, so the screen appears before it starts competing for the page's
// one script thread.

/**
 * Calls `then` once the frame that shows the current DOM has been painted:
 * the animation frame after the next one begins only when the next one has
 * been painted, and `then` runs in a task after it rather than inside it.
 * Returns a function that cancels the call while it is still pending.
 */
export function afterNextPaint(then: () => void): () => void {
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let cancelled = false;
  frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        if (!cancelled) then();
      }, 0);
    });
  });
  return () => {
    cancelled = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
