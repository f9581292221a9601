// Checks and normalises a practice set from any parsed JSON value. It never
// throws: every problem becomes an error or warning text, and elements that
// fail their own shape checks are dropped so one call reports everything.
import {
  archivedAudioPattern,
  groupTypes,
  isNonBlank,
  isPlainObject,
  isTaskSection,
  mcqOptionKeys,
  setModules,
  setSections,
  trimmedText,
  type GroupType,
  type PracticeSet,
  type SetGroup,
  type SetModule,
  type SetOption,
  type SetPassage,
  type SetQuestion,
  type SetSection,
  type SetValidation,
} from "./set";

/** Question numbers are stored as SQLite integers and shown as numbers; larger ones are refused. */
const maxQuestionNumber = 2 ** 31 - 1;

interface Findings {
  errors: string[];
  warnings: string[];
}

/** Checks a parsed set and builds its normalised form. */
export function validatePracticeSet(input: unknown): SetValidation {
  if (!isPlainObject(input)) return { test: null, errors: ["세트 형식이 올바르지 않습니다."], warnings: [] };
  const found: Findings = { errors: [], warnings: [] };
  if (!isNonBlank(input.title)) found.errors.push("제목이 필요합니다.");
  const kind = input.kind ?? "reading";
  if (!(setSections as readonly unknown[]).includes(kind)) {
    found.errors.push(`영역은 ${setSections.join(", ")} 중 하나여야 합니다.`);
  }
  if (!Array.isArray(input.passages) || input.passages.length === 0) {
    found.errors.push("지문이나 과제가 하나 이상 필요합니다.");
    return { test: null, ...found };
  }
  const passages: SetPassage[] = [];
  input.passages.forEach((raw, i) => {
    const passage = validatePassage(raw, `passages[${i}]`, kind, found);
    if (passage) passages.push(passage);
  });
  checkModules(passages, found);
  checkNumbers(passages, found);
  const test: PracticeSet = {
    title: typeof input.title === "string" ? input.title.trim() : "",
    kind: kind as SetSection,
    passages,
  };
  return { test: found.errors.length === 0 ? test : null, ...found };
}

function checkModules(passages: SetPassage[], found: Findings): void {
  const withModule = passages.filter((p) => p.module !== undefined);
  if (withModule.length > 0 && withModule.length < passages.length) {
    found.errors.push("모듈 표시가 일부 지문에만 있습니다.");
  }
  if (withModule.length > 0 && !passages.some((p) => p.module === "router")) {
    found.errors.push("적응형 세트에 1단계 모듈이 없습니다.");
  }
}

function checkNumbers(passages: SetPassage[], found: Findings): void {
  const numbers = passages.flatMap((p) => p.groups.flatMap((g) => g.questions.map((q) => q.number)));
  const seen = new Set<number>();
  const repeated: number[] = [];
  for (const n of numbers) {
    if (seen.has(n) && !repeated.includes(n)) repeated.push(n);
    seen.add(n);
  }
  if (repeated.length > 0) found.errors.push(`문항 번호가 중복됩니다: ${repeated.join(", ")}`);
  const sorted = [...seen].sort((a, b) => a - b);
  const gaps = sorted.filter((n, i) => i > 0 && n !== sorted[i - 1] + 1).map((n) => `${n} 앞`);
  if (gaps.length > 0) found.warnings.push(`문항 번호가 연속되지 않습니다 (${gaps.join(", ")}).`);
}

/** The body of a passage: `body`, or the joined input-only `paragraphs`; undefined when there is none. */
export function passageBody(passage: Record<string, unknown>): string | undefined {
  const body = trimmedText(passage.body);
  if (body !== undefined) return body;
  if (!Array.isArray(passage.paragraphs)) return undefined;
  const joined = passage.paragraphs
    .map(paragraphText)
    .filter(isNonBlank)
    .map((text) => text.trim())
    .join("\n\n");
  return joined === "" ? undefined : joined;
}

function paragraphText(item: unknown): string {
  if (typeof item === "string") return item;
  if (isPlainObject(item) && typeof item.text === "string" && !item.image) return item.text;
  return "";
}

function bodyWord(kind: unknown): string {
  if (kind === "listening") return "스크립트";
  if (kind === "reading") return "지문";
  return "과제 내용";
}

function validatePassage(raw: unknown, path: string, kind: unknown, found: Findings): SetPassage | undefined {
  if (!isPlainObject(raw)) {
    found.errors.push(`${path}: 지문 형식이 올바르지 않습니다.`);
    return undefined;
  }
  const body = passageBody(raw);
  const rawGroups: unknown[] = Array.isArray(raw.groups) ? raw.groups : [];
  if (rawGroups.length === 0 && !isTaskSection(kind)) {
    found.errors.push(`${path}: 문항이 하나 이상 필요합니다.`);
    return undefined;
  }
  if (kind === "speaking" && rawGroups.length > 0) {
    found.errors.push(`${path}: Speaking 과제에는 문항이 들어가지 않습니다.`);
  }
  const groups: SetGroup[] = [];
  rawGroups.forEach((rawGroup, j) => {
    const group = validateGroup(rawGroup, `${path}.groups[${j}]`, found);
    if (group) groups.push(group);
  });
  const allBuild = groups.length > 0 && groups.every((g) => g.type === "build");
  if (body === undefined && !allBuild) found.errors.push(`${path}: ${bodyWord(kind)}이 없습니다.`);
  for (const group of groups) checkGroupPlacement(group, body ?? "", path, kind, found);

  let audio = trimmedText(raw.audio);
  if (audio !== undefined && !archivedAudioPattern.test(audio)) {
    found.warnings.push(`${path}: 파일에 들어 있지 않은 음성은 빼고 저장합니다. 듣기는 스크립트를 읽어 줍니다.`);
    audio = undefined;
  }
  const module = readModule(raw.module, path, kind, found);
  return withoutAbsent<SetPassage>({
    title: trimmedText(raw.title),
    body,
    audio,
    sample: trimmedText(raw.sample),
    groups,
    module,
  });
}

function checkGroupPlacement(group: SetGroup, body: string, path: string, kind: unknown, found: Findings): void {
  if (group.type === "cword" && kind !== "reading") {
    found.errors.push(`${path}: Complete the Words는 Reading에만 들어갑니다.`);
  }
  if (group.type === "build" && kind !== "writing") {
    found.errors.push(`${path}: Build a Sentence는 Writing에만 들어갑니다.`);
  }
  if (group.type === "cword") {
    const missing = group.questions.map((q) => `[[${q.number}]]`).filter((marker) => !body.includes(marker));
    if (missing.length > 0) found.errors.push(`${path}: 지문에 빈칸 표시가 없습니다 (${missing.join(", ")}).`);
  }
}

function readModule(value: unknown, path: string, kind: unknown, found: Findings): SetModule | undefined {
  if (value === undefined || value === null) return undefined;
  if (!(setModules as readonly unknown[]).includes(value)) {
    found.errors.push(`${path}: 모듈은 router, lower, upper 중 하나여야 합니다.`);
    return undefined;
  }
  if (kind !== "reading" && kind !== "listening") {
    found.errors.push(`${path}: 모듈은 Reading과 Listening에만 있습니다.`);
    return undefined;
  }
  return value as SetModule;
}

function validateGroup(raw: unknown, path: string, found: Findings): SetGroup | undefined {
  if (!isPlainObject(raw)) {
    found.errors.push(`${path}: 문항 묶음 형식이 올바르지 않습니다.`);
    return undefined;
  }
  const type = raw.type ?? "mcq";
  if (!(groupTypes as readonly unknown[]).includes(type)) {
    found.errors.push(`${path}: TOEFL에 없는 문항 유형입니다 (${String(type)}).`);
    return undefined;
  }
  if (!Array.isArray(raw.questions) || raw.questions.length === 0) {
    found.errors.push(`${path}: 문항이 하나 이상 필요합니다.`);
    return undefined;
  }
  const questions: SetQuestion[] = [];
  raw.questions.forEach((rawQuestion, k) => {
    const question = validateQuestion(rawQuestion, `${path}.questions[${k}]`, type as GroupType, found);
    if (question) questions.push(question);
  });
  return withoutAbsent<SetGroup>({ type: type as GroupType, instructions: trimmedText(raw.instructions), questions });
}

/** Why a question number is refused, or null for a whole number from 1 to the largest stored one. */
function questionNumberError(value: unknown): string | null {
  if (typeof value === "number" && value > maxQuestionNumber) {
    return `문항 번호는 ${maxQuestionNumber.toLocaleString("en-US")} 이하여야 합니다.`;
  }
  if (typeof value !== "number" || !Number.isInteger(value) || value < 1) return "문항 번호는 1 이상의 정수여야 합니다.";
  return null;
}

function validateQuestion(raw: unknown, path: string, type: GroupType, found: Findings): SetQuestion | undefined {
  if (!isPlainObject(raw)) {
    found.errors.push(`${path}: 문항 형식이 올바르지 않습니다.`);
    return undefined;
  }
  const numberError = questionNumberError(raw.number);
  if (numberError !== null) {
    found.errors.push(`${path}: ${numberError}`);
    return undefined;
  }
  const n = raw.number as number;
  const options = readOptions(raw.options, `${path}.options`, found);
  const answer = readAnswer(raw.answer);
  if (answer.length === 0) found.errors.push(`${n}번: 정답이 없습니다.`);
  if (type === "mcq") {
    if (!hasMcqOptions(options)) found.errors.push(`${n}번: 선택지는 A–D 네 개여야 합니다.`);
    else if (answer.length !== 1 || !(mcqOptionKeys as readonly string[]).includes(answer[0])) {
      found.errors.push(`${n}번: 정답은 A–D 중 하나여야 합니다.`);
    }
  }
  if (type === "build" && (options?.length ?? 0) < 2) {
    found.errors.push(`${n}번: Build a Sentence에는 단어 덩어리가 두 개 이상 필요합니다.`);
  }
  const prompt = trimmedText(raw.prompt);
  if (type === "cword" && prompt === undefined) {
    found.warnings.push(`${n}번: Complete the Words의 단어 앞부분이 비어 있습니다.`);
  }
  const frame = type === "build" ? trimmedText(raw.frame) : undefined;
  if (frame !== undefined && answer.length > 0 && !frameFitsAnswer(frame, answer[0])) {
    found.errors.push(`${n}번: 문장 틀의 고정 단어가 정답 문장과 맞지 않습니다.`);
  }
  return withoutAbsent<SetQuestion>({ number: n, prompt, options, answer, frame });
}

/** Options as read; undefined when absent or when none survive. */
function readOptions(value: unknown, path: string, found: Findings): SetOption[] | undefined {
  if (value === undefined) return undefined;
  if (!Array.isArray(value)) {
    found.errors.push(`${path}: 선택지는 목록이어야 합니다.`);
    return undefined;
  }
  const options: SetOption[] = [];
  value.forEach((item, m) => {
    if (isPlainObject(item) && isNonBlank(item.key) && typeof item.text === "string") {
      options.push({ key: item.key.trim(), text: item.text });
    } else {
      found.errors.push(`${path}[${m}]: 선택지는 기호와 내용이 있어야 합니다.`);
    }
  });
  return options.length > 0 ? options : undefined;
}

function readAnswer(value: unknown): string[] {
  const list: unknown[] = typeof value === "string" ? [value] : Array.isArray(value) ? value : [];
  return list.filter(isNonBlank).map((text) => text.trim());
}

function hasMcqOptions(options: SetOption[] | undefined): boolean {
  const list = options ?? [];
  return (
    list.length === mcqOptionKeys.length &&
    list.every((option, i) => option.key === mcqOptionKeys[i] && isNonBlank(option.text))
  );
}

/** Words of a text for frame matching: lower-cased, punctuation and double quotes removed. */
export function frameWords(text: string): string[] {
  return text
    .toLowerCase()
    .replace(/[.,!?;:"]/g, "")
    .split(/\s+/)
    .filter((word) => word !== "");
}

/** Whether the fixed words of a Build a Sentence frame sit in the answer sentence, each slot taking at least one word. */
export function frameFitsAnswer(frame: string, sentence: string): boolean {
  const parts = frame.split("___").map(frameWords);
  if (parts.length < 2) return false;
  const words = frameWords(sentence);
  const first = parts[0];
  if (first.length > words.length || first.some((word, i) => words[i] !== word)) return false;
  let position = first.length;
  for (let p = 1; p < parts.length; p++) {
    const start = findRun(words, parts[p], position + 1, p === parts.length - 1);
    if (start === undefined) return false;
    position = start + parts[p].length;
  }
  return true;
}

/** First start at or after `from` where `run` occurs in `words`; a last run must end at the last word. */
function findRun(words: string[], run: string[], from: number, last: boolean): number | undefined {
  for (let start = from; start + run.length <= words.length; start++) {
    if (last && start + run.length !== words.length) continue;
    if (run.every((word, i) => words[start + i] === word)) return start;
  }
  return undefined;
}

/** Leaves out keys whose value is undefined, keeping the order of the others. */
function withoutAbsent<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}
