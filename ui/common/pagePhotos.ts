// The built-in pictures of the home, guide and settings pages, and their credits.
// The six drawings were made for this program by its developers and ship with
// it under the program's own terms, so a credit names no outside page.
import libraryPicture from "./pictures/library.svg";
import classroomPicture from "./pictures/classroom.svg";
import readingRoomPicture from "./pictures/reading-room.svg";
import listeningPicture from "./pictures/listening.svg";
import writingPicture from "./pictures/writing.svg";
import speakingPicture from "./pictures/speaking.svg";

export interface PagePhoto {
  src: string;
  caption: string;
  author: string;
  /** The picture's page on the photo site; our own drawings have none. */
  url: string | null;
}

export type PhotoKey =
  | "home"
  | "overview"
  | "bands"
  | "listening"
  | "reading"
  | "writing"
  | "speaking"
  | "testday"
  | "exam"
  | "resources"
  | "app";

/** Who made the pictures, where they are kept, and under which terms they ship. */
export const photoSource = {
  author: "lintaVARNO 개발진",
  site: "lintaVARNO",
  licence: "lintaVARNO 개발진이 직접 그린 그림 (앱과 함께 배포)",
} as const;

const photo = (src: string, caption: string): PagePhoto => ({ src, caption, author: photoSource.author, url: null });

export const pagePhotos: Readonly<Record<PhotoKey, PagePhoto>> = {
  home: photo(libraryPicture, "Library"),
  overview: photo(classroomPicture, "Lecture hall"),
  bands: photo(readingRoomPicture, "Reading room"),
  listening: photo(listeningPicture, "Listening"),
  reading: photo(readingRoomPicture, "Reading room"),
  writing: photo(writingPicture, "Writing"),
  speaking: photo(speakingPicture, "Speaking"),
  testday: photo(classroomPicture, "Test day"),
  exam: photo(classroomPicture, "Test day"),
  resources: photo(libraryPicture, "Library"),
  app: photo(readingRoomPicture, "Reading room"),
};

/**
 * The distinct pictures in order of first use, each with the data of its
 * last use. Pictures are told apart by their page address, or by their file
 * when they have none.
 */
export function distinctPhotos(photos: readonly PagePhoto[]): PagePhoto[] {
  const byKey = new Map<string, PagePhoto>();
  for (const p of photos) {
    const key = p.url ?? p.src;
    byKey.delete(key);
    byKey.set(key, p);
  }
  const order = [...new Set(photos.map((p) => p.url ?? p.src))];
  return order.map((key) => byKey.get(key)!);
}

export const photoCredits: readonly PagePhoto[] = distinctPhotos(Object.values(pagePhotos));
