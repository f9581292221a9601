// Work that the first frame does not need waits until that frame has been
// painted, so the screen appears before it starts competing for the page's
// one script thread.

/**
 * Calls `then` once the frame that shows the current DOM has been painted:
 * the next animation frame, then a task after it. Returns a function that
 * cancels the call while it is still pending.
 */
export function afterNextPaint(then: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let cancelled = false;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(() => {
      if (!cancelled) then();
    }, 0);
  });
  return () => {
    cancelled = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
