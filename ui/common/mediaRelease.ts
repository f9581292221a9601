// A media element holds its media pipeline, and with it a playback stream on
// the sound server, for as long as it has a source: a pause, the end of the
// clip or taking the element out of the document leaves the stream open until
// the element happens to be collected.

/** Stops the element and lets go of its media, so no stream of it stays open. */
export function releaseMedia(element: HTMLMediaElement): void {
  element.pause();
  element.removeAttribute("src");
  // Loading with no source drops the pipeline at once.
  element.load();
}
