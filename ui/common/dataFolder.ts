// The data folder for the screens that name it: null until the core has
// answered (and when it cannot), so that no guessed path is ever shown.
import { useEffect, useState } from "react";
import { getDataFolder } from "../data/appFolders";

/** "데이터 폴더" with the folder's path when it is known. */
export function dataFolderPhrase(folder: string | null): string {
  return folder ? `데이터 폴더(${folder})` : "데이터 폴더";
}

export function useDataFolder(): string | null {
  const [folder, setFolder] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    getDataFolder().then(
      (path) => live && setFolder(path),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return folder;
}
