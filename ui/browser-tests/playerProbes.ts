// What the page's own audio player shows, and whether an object URL still
// plays, read in the browser page; shared by the player's and the recorder's tests.
import type { Locator, Page } from "playwright-core";

/** The player's own controls: the button's label, the position and length texts, and the seek slider. */
export function playerControls(player: Locator) {
  return player.evaluate((element) => {
    const seek = element.querySelector<HTMLInputElement>(".audio-seek")!;
    const audio = element.querySelector("audio")!;
    return {
      button: element.querySelector(".play-toggle")?.getAttribute("aria-label"),
      time: element.querySelector(".audio-time")?.textContent,
      seekMax: Number(seek.max),
      seekEnabled: !seek.disabled,
      played: audio.played.length > 0,
      nativeControls: audio.controls,
    };
  });
}

/** Whether a media element can still load the URL (a revoked object URL fails). */
export function urlPlays(page: Page, url: string): Promise<boolean> {
  return page.evaluate(
    (u) =>
      new Promise<boolean>((resolve) => {
        const probe = new Audio();
        probe.addEventListener("loadedmetadata", () => resolve(true), { once: true });
        probe.addEventListener("error", () => resolve(false), { once: true });
        probe.src = u;
      }),
    url,
  );
}
