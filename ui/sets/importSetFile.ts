// Opening a set file: the core reads and checks the zip and stores its audio;
// here the manifest is normalised, every set validated, the summary built and,
// on request, the sets stored once by content and grouped into an exam.
import { createExam, findExamForSets, type ExamMember } from "../data/exams";
import { findSetByContent, saveSet } from "../data/sets";
import { invoke } from "../data/bridge";
import { productProfile } from "../common/productProfile";
import { originLabels } from "./libraryFilter";
import { isPlainObject, type PracticeSet, type SetSection } from "../model/set";
import {
  importSectionLabels,
  legacySetFileExtensions,
  newerSetFileMessage,
  newestSetFileFormat,
  setFileExtension,
} from "./importLabels";
import { validatePracticeSet } from "../model/validate";

/** The core reader's own text for a format it does not know (not a positive integer). */
export const unknownSetFileFormatMessage = "이 앱이 모르는 세트 파일 형식입니다. 앱을 업데이트해 주십시오.";

/** What `package_read` answers. */
export interface SetFileContents {
  manifest: unknown;
  tests: string[];
  media: string[];
}

export interface ManifestExam {
  /** The exam's own title; null when the file gives none. */
  title: string | null;
  band: number | null;
}

export interface ManifestTestEntry {
  skill: SetSection;
  ord: number;
  title: string;
  questions: number;
}

/** The manifest as the page reads it; unknown members are dropped. */
export interface SetManifest {
  format: number;
  app: string;
  appVersion: string;
  edition: string;
  title: string;
  createdAt: string;
  exam?: ManifestExam;
  tests: ManifestTestEntry[];
  origin: string;
  readerMin?: unknown;
  verification?: unknown[];
  trendCheckedAt: string | null;
  author: string;
  license: string;
}

export interface OpenedSetFile {
  path: string;
  manifest: SetManifest;
  tests: PracticeSet[];
  warnings: string[];
}

export interface SetImportResult {
  examId: number | null;
  /** One stored set id per set, in file order. */
  testIds: number[];
  /** How many sets were already in the library. */
  reused: number;
}

/** The number of questions over all passages and groups. */
export function countSetQuestions(set: PracticeSet): number {
  let count = 0;
  for (const passage of set.passages) for (const group of passage.groups) count += group.questions.length;
  return count;
}

/** Parses and validates the set texts of a file; one bad set refuses the whole file. */
export function parseSetTexts(texts: readonly string[]): { tests: PracticeSet[]; warnings: string[] } {
  const tests: PracticeSet[] = [];
  const warnings = new Set<string>();
  texts.forEach((text, i) => {
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      throw new Error(`세트 파일 안의 ${i + 1}번째 세트를 읽을 수 없습니다.`);
    }
    const { test, errors, warnings: found } = validatePracticeSet(parsed);
    if (!test) throw new Error(`세트 파일이 올바르지 않습니다: ${errors.slice(0, 3).join(" / ")}`);
    tests.push(test);
    for (const warning of found) warnings.add(warning);
  });
  return { tests, warnings: [...warnings] };
}

const isGiven = (value: unknown) => value !== undefined && value !== null;

/**
 * A manifest member as text. A file may put anything anywhere: numbers and
 * booleans read as their text, objects and arrays as nothing, so no value
 * from a file ever reaches the page as anything but a string.
 */
function textOf(value: unknown, fallback = ""): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return fallback;
}

/** The manifest's format: absent means 1; above the newest known one is refused. */
function manifestFormat(raw: Record<string, unknown>): number {
  const format = raw.format ?? 1;
  if (typeof format !== "number" || !Number.isInteger(format) || format < 1) {
    throw new Error(unknownSetFileFormatMessage);
  }
  if (format > newestSetFileFormat) throw new Error(newerSetFileMessage);
  return format;
}

function manifestExam(value: unknown): ManifestExam | undefined {
  if (!isPlainObject(value)) return undefined;
  return {
    title: typeof value.title === "string" ? value.title : null,
    band: typeof value.band === "number" && Number.isFinite(value.band) ? value.band : null,
  };
}

/** Builds the page's manifest record; `tests` always comes from the validated sets. */
export function normaliseManifest(input: unknown, sets: readonly PracticeSet[]): SetManifest {
  const raw = isPlainObject(input) ? input : {};
  const format = manifestFormat(raw);
  const exam = manifestExam(raw.exam);
  const examTitle = isPlainObject(raw.exam) ? raw.exam.title : undefined;
  const title = [examTitle, raw.title, sets[0]?.title].find(isGiven);
  const manifest: SetManifest = {
    format,
    app: textOf(raw.app),
    appVersion: textOf(raw.appVersion),
    edition: textOf(raw.edition),
    title: textOf(title),
    createdAt: textOf(raw.createdAt),
    ...(exam ? { exam } : {}),
    tests: sets.map((set, ord) => ({ skill: set.kind, ord, title: set.title, questions: countSetQuestions(set) })),
    origin: textOf(raw.origin, "shared") || "shared",
    ...(raw.readerMin ? { readerMin: raw.readerMin } : {}),
    ...(Array.isArray(raw.verification) ? { verification: raw.verification } : {}),
    trendCheckedAt: typeof raw.trendCheckedAt === "string" ? raw.trendCheckedAt : null,
    author: textOf(raw.author),
    license: textOf(raw.license),
  };
  return manifest;
}

/** Turns the core reader's answer into an opened file; rejects a file it cannot take. */
export function openSetFileContents(path: string, contents: SetFileContents): OpenedSetFile {
  const raw = isPlainObject(contents.manifest) ? contents.manifest : {};
  // The format is checked before any set is parsed: a newer file may hold sets this page cannot read.
  manifestFormat(raw);
  const { tests, warnings } = parseSetTexts(Array.isArray(contents.tests) ? contents.tests : []);
  return { path, manifest: normaliseManifest(raw, tests), tests, warnings };
}

/** Reads a set file through the core and checks its contents. */
export async function readSetFile(path: string): Promise<OpenedSetFile> {
  const contents = await invoke<SetFileContents>("package_read", { path });
  return openSetFileContents(path, contents);
}

/** The open dialog's filter: current and older set-file extensions. */
export const setFileFilter = {
  name: `${productProfile.appName} 문제 세트`,
  extensions: [setFileExtension, ...legacySetFileExtensions],
};

/** Lets the learner choose a set file and reads it; null when the dialog was cancelled. */
export async function pickSetFile(): Promise<OpenedSetFile | null> {
  const answer = await invoke<string | string[] | null>("dialog|open", {
    multiple: false,
    directory: false,
    filters: [setFileFilter],
  });
  const path = Array.isArray(answer) ? answer[0] : answer;
  if (typeof path !== "string" || path === "") return null;
  return readSetFile(path);
}

/**
 * Stores the file's sets (each once by content, one after another, in file
 * order) and groups them into an exam when the manifest names one. Sets stored
 * before a failure stay stored; `createExam` leaves no half-made exam.
 */
export async function importSetFile(opened: OpenedSetFile): Promise<SetImportResult> {
  const testIds: number[] = [];
  let reused = 0;
  for (const set of opened.tests) {
    const known = await findSetByContent(set);
    if (known !== null) {
      reused++;
      testIds.push(known);
    } else {
      testIds.push(await saveSet(set, "shared"));
    }
  }
  return { examId: await groupIntoExam(opened, testIds), testIds, reused };
}

/**
 * The exam of the stored sets, found or made. A file may hold one set twice:
 * each stored set is a member once, so the two-set test and the members go by
 * distinct ids.
 */
async function groupIntoExam(opened: OpenedSetFile, testIds: readonly number[]): Promise<number | null> {
  const exam = opened.manifest.exam;
  if (!exam) return null;
  const members: ExamMember[] = [];
  testIds.forEach((testId, i) => {
    if (members.some((m) => m.testId === testId)) return;
    members.push({ testId, skill: opened.tests[i].kind, ord: members.length });
  });
  if (members.length < 2) return null;
  const ids = members.map((m) => m.testId);
  return (await findExamForSets(ids)) ?? (await createExam(exam.title ?? opened.manifest.title, exam.band, members));
}

/** The text shown when the file stored nothing new. */
export const allReusedMessage = "이미 라이브러리에 있는 세트라 새로 저장하지 않고 그대로 엽니다.";

function sectionLabel(skill: string): string {
  return Object.hasOwn(importSectionLabels, skill) ? importSectionLabels[skill as SetSection] : skill;
}

function originLabel(origin: string): string {
  return Object.hasOwn(originLabels, origin) ? originLabels[origin as keyof typeof originLabels] : origin;
}

/** The date of an ISO date-time in the Korean short form; "" when it is not a date. */
function shortDate(text: string): string {
  if (text === "") return "";
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleDateString("ko-KR");
}

/** The heading of an opened file's card. */
export function setFileHeading(manifest: SetManifest): string {
  return manifest.title || (manifest.tests[0]?.title ?? "");
}

/** The line under the heading: kind, question count, origin, author, date. */
export function setFileSummaryLine(manifest: SetManifest): string {
  const tests = manifest.tests;
  const kind = manifest.exam
    ? `모의고사 한 부 · ${tests.map((t) => sectionLabel(t.skill)).join(" · ")}`
    : tests.length > 0
      ? sectionLabel(tests[0].skill)
      : "";
  const questions = tests.reduce((sum, t) => sum + t.questions, 0);
  return [
    kind,
    `문항 ${questions}개`,
    `출처: ${originLabel(manifest.origin)}`,
    manifest.author !== "" ? `만든 사람 ${manifest.author}` : "",
    shortDate(manifest.createdAt),
  ]
    .filter((part) => part !== "")
    .join(" · ");
}

export interface VerificationSummary {
  heading: string;
  lines: string[];
}

/** The set writer's check lines as the card shows them; null when the file has none. */
export function verificationSummary(manifest: SetManifest): VerificationSummary | null {
  if (!manifest.verification || manifest.verification.length === 0) return null;
  const lines = manifest.verification.filter(isPlainObject);
  const first = lines[0];
  const heading = first?.cross === true ? `교차 검증 (${textOf(first.checker)})` : "독립 검증";
  const shown = lines
    .filter((line) => textOf(line.line) !== "")
    .map((line) => {
      const section = textOf(line.section);
      return (section !== "" ? `${sectionLabel(section)}: ` : "") + textOf(line.line);
    });
  return { heading, lines: shown };
}
