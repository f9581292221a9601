// An update installed by the program's own install sequence, for
// bench/update-restart.sh. The first start checks, downloads (logging when the
// download has ended), installs and restarts exactly as the update banner
// does; a start that is offered nothing (the restarted program, or a cold
// start with "cold" in the address) moves on to the program's own page, so
// that every start is timed to the paint of that page.
import { checkForUpdate, installUpdate, type UpdateRecord } from "../shell/update";

function timedDownload(update: UpdateRecord): UpdateRecord {
  return {
    ...update,
    download: async (onEvent) => {
      await update.download(onEvent);
      console.log(`UPDATE downloaded ${Date.now()}`);
    },
  };
}

export async function run(): Promise<Record<string, number>> {
  const cold = new URLSearchParams(location.search).has("cold");
  const update = cold ? null : await checkForUpdate().catch(() => null);
  if (!update) {
    location.replace("/index.html");
    return new Promise(() => {});
  }
  await installUpdate(timedDownload(update), () => {});
  return new Promise(() => {});
}
