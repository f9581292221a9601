// Every outside address the page opens, in one place, and the one way it
// opens them: the system browser, through the opener. None is ever loaded in
// the program's own web views, where it could reach the command bridge.
import { invoke } from "../data/bridge";

export const outsideAddresses = {
  examMakerSite: "https://www.ets.org/toefl.html",
  testContent: "https://www.ets.org/toefl/test-takers/ibt/about/content.html",
  examAccount: "https://www.ets.org/mytoefl.html",
  examPreparation: "https://www.ets.org/toefl/test-takers/ibt/prepare.html",
  readingTasks: "https://www.ets.org/toefl/test-takers/ibt/about/content/reading.html",
  academicWordList: "https://www.wgtn.ac.nz/lals/resources/academicwordlist",
  videoSearch: "https://www.youtube.com/results",
  geminiKeyPage: "https://aistudio.google.com/apikey",
} as const;

/** The video site's search page for `text`. */
export function videoSearchUrl(text: string): string {
  const url = new URL(outsideAddresses.videoSearch);
  url.searchParams.set("search_query", text);
  return url.toString();
}

/** Asks the system browser to open `url`; a failure only writes a console warning. */
export async function openExternalLink(url: string): Promise<void> {
  try {
    await invoke("opener|open_url", { url });
  } catch (error) {
    console.warn("could not open the link", url, error);
  }
}
