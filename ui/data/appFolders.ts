// Where the core keeps the learner's files, as the core resolves it (it follows
// XDG_DATA_HOME), for the screens that name the folder.
import { invoke } from "./bridge";

let dataFolder: Promise<string> | undefined;

/** The data folder's path; a failed lookup is tried again on the next call. */
export function getDataFolder(): Promise<string> {
  dataFolder ??= invoke<string>("path|resolve_directory", { directory: "appData" }).catch((e: unknown) => {
    dataFolder = undefined;
    throw e;
  });
  return dataFolder;
}
