// Builds the seven built-in sample sets from the content tables. Pure: the
// sets are rebuilt on every call, and storing them is the installer's job.
// Key order matters throughout, since a set's content hash is taken over its
// JSON text.
import { ttsVoices, type TtsGender, type TtsTurn } from "../ai/ttsVoices";
import type { PracticeSet, SetGroup, SetOption, SetPassage, SetQuestion } from "../model/set";
import { sampleAudioFiles } from "./sampleAudioFiles";
import {
  sampleBuildItems,
  sampleCompleteWords,
  sampleDiscussions,
  sampleEmails,
  sampleInterviews,
  sampleListeningItems,
  sampleReadingTexts,
  sampleRepeatScenes,
  type SampleBuildItem,
  type SampleCompleteWords,
  type SampleDiscussion,
  type SampleEmail,
  type SampleInterview,
  type SampleLine,
  type SampleListeningItem,
  type SampleMcq,
  type SampleReadingText,
  type SampleRepeatScene,
} from "./sampleContent";

/** The speech model mixed into every audio key. */
export const sampleTtsModel = "gemini-3.8-flash-tts";

export const sampleOptionKeys = ["A", "B", "C", "D", "E", "F"] as const;

/** Running question numbers of one set, from 1. */
export class QuestionCounter {
  private last = 0;
  next(): number {
    this.last += 1;
    return this.last;
  }
}

// ---- audio keys ----

/** 32-bit FNV-1a over the UTF-16 code units of the text, as 8 lower-case hex digits. */
export function fnv1a32Hex(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

export interface SampleSpeaker {
  name: string;
  gender: TtsGender;
}

/**
 * A voice per speaker: the speaker's gender list rotated to start at the
 * rotation index, and in it the first voice no earlier speaker has.
 */
export function pickSampleVoices(speakers: SampleSpeaker[], rotation: number): Record<string, string> {
  const voices: Record<string, string> = {};
  const taken = new Set<string>();
  for (const { name, gender } of speakers) {
    const list = ttsVoices[gender];
    const start = rotation % list.length;
    const rotated = [...list.slice(start), ...list.slice(0, start)];
    const voice = rotated.find((v) => !taken.has(v)) ?? rotated[0];
    voices[name] = voice;
    taken.add(voice);
  }
  return voices;
}

export interface SampleAudio {
  key: string;
  turns: TtsTurn[];
  voices: Record<string, string>;
}

/** The item id, "-" and the hash of the compact JSON of {model, turns, voices}. */
export function sampleAudioKey(id: string, turns: TtsTurn[], voices: Record<string, string>): SampleAudio {
  const spokenTurns = turns.map(({ speaker, text }) => ({ speaker, text }));
  const orderedVoices: Record<string, string> = {};
  for (const { speaker } of spokenTurns) {
    if (!(speaker in orderedVoices)) orderedVoices[speaker] = voices[speaker];
  }
  const text = JSON.stringify({ model: sampleTtsModel, turns: spokenTurns, voices: orderedVoices });
  return { key: `${id}-${fnv1a32Hex(text)}`, turns: spokenTurns, voices: orderedVoices };
}

function speakersOf(lines: SampleLine[]): SampleSpeaker[] {
  const seen = new Map<string, SampleSpeaker>();
  for (const line of lines) if (!seen.has(line.speaker)) seen.set(line.speaker, { name: line.speaker, gender: line.gender });
  return [...seen.values()];
}

function singleVoiceAudio(id: string, speaker: SampleSpeaker, text: string, rotation: number): SampleAudio {
  return sampleAudioKey(id, [{ speaker: speaker.name, text }], pickSampleVoices([speaker], rotation));
}

export function listeningAudio(item: SampleListeningItem, index: number): SampleAudio {
  const turns = item.lines.map(({ speaker, text }) => ({ speaker, text }));
  return sampleAudioKey(item.id, turns, pickSampleVoices(speakersOf(item.lines), index));
}

const guide: SampleSpeaker = { name: "Guide", gender: "male" };
const interviewer: SampleSpeaker = { name: "Interviewer", gender: "female" };

export function repeatAudio(scene: SampleRepeatScene, sceneIndex: number, sentence: number): SampleAudio {
  return singleVoiceAudio(`${scene.id}-${sentence}`, guide, scene.sentences[sentence - 1], sceneIndex);
}

export function interviewAudio(interview: SampleInterview, interviewIndex: number, question: number): SampleAudio {
  return singleVoiceAudio(`${interview.id}-${question}`, interviewer, interviewText(interview, question), interviewIndex);
}

/** Every spoken item: 13 listening items, then the repeat sentences, then the interview questions. */
export function sampleAudioItems(): SampleAudio[] {
  return [
    ...sampleListeningItems.map(listeningAudio),
    ...sampleRepeatScenes.flatMap((scene, s) => scene.sentences.map((_, j) => repeatAudio(scene, s, j + 1))),
    ...sampleInterviews.flatMap((item, s) => item.questions.map((_, j) => interviewAudio(item, s, j + 1))),
  ];
}

/** The passage's audio member, present only when the key has a shipped file. */
function audioOf(audio: SampleAudio): { audio?: string } {
  const file = sampleAudioFiles[audio.key];
  return file === undefined ? {} : { audio: file };
}

// ---- passages ----

const blankPattern = /\{([^{}|]*)\|([^{}|]+)\}/g;

export function sampleCompleteWordsPassage(item: SampleCompleteWords, counter: QuestionCounter): SetPassage {
  const questions: SetQuestion[] = [];
  const body = item.text.replace(blankPattern, (_, shown: string, missing: string) => {
    const number = counter.next();
    questions.push({ number, prompt: shown, answer: [missing, shown + missing] });
    return `[[${number}]]`;
  });
  return {
    title: item.title,
    body,
    groups: [{ type: "cword", instructions: "Fill in the missing letters in the paragraph.", questions }],
  };
}

export function sampleMcqGroup(questions: SampleMcq[], counter: QuestionCounter): SetGroup {
  return {
    type: "mcq",
    questions: questions.map((q) => ({
      number: counter.next(),
      prompt: q.prompt,
      options: q.options.map((text, i): SetOption => ({ key: sampleOptionKeys[i], text })),
      answer: [sampleOptionKeys[q.answer]],
    })),
  };
}

export function sampleReadingPassage(item: SampleReadingText, counter: QuestionCounter): SetPassage {
  return {
    title: item.kind === "daily" ? `${item.title} (${item.genre})` : item.title,
    body: item.passage,
    groups: [sampleMcqGroup(item.questions, counter)],
  };
}

/** One paragraph per line: the speaker, ": " and the text. */
export function sampleScript(lines: SampleLine[]): string {
  return lines.map((line) => `${line.speaker}: ${line.text}`).join("\n\n");
}

export function sampleListeningPassage(item: SampleListeningItem, index: number, counter: QuestionCounter): SetPassage {
  return {
    title: item.title,
    body: sampleScript(item.lines),
    ...audioOf(listeningAudio(item, index)),
    groups: [sampleMcqGroup(item.questions, counter)],
  };
}

/** The chunks in shown order: sorted by (7i + 3) mod L, never in the answer's own order. */
export function orderSampleChunks(item: SampleBuildItem): string[] {
  const chunks = item.distractor === undefined ? [...item.answer] : [...item.answer, item.distractor];
  const length = chunks.length;
  const order = chunks
    .map((chunk, i) => ({ chunk, sort: (7 * i + 3) % length }))
    .sort((a, b) => a.sort - b.sort)
    .map(({ chunk }) => chunk);
  if (order.join(" ") === item.answer.join(" ")) order.push(order.shift()!);
  return order;
}

const questionWords =
  /^(do|does|did|is|are|was|were|have|has|can|could|will|would|should|where|what|why|how|when|who)\b/i;

/** The answer chunks as a sentence: capitalised, with "?" after a question word and "." otherwise. */
export function buildAnswerSentence(chunks: string[]): string {
  const text = chunks.join(" ");
  const sentence = text.charAt(0).toUpperCase() + text.slice(1);
  return sentence + (questionWords.test(text) ? "?" : ".");
}

function buildSentencePassage(items: SampleBuildItem[], counter: QuestionCounter): SetPassage {
  return {
    title: "Build a Sentence",
    body: "Make an appropriate sentence. Put the words in the correct order to reply to the other speaker. One chunk may not be needed.",
    groups: [
      {
        type: "build",
        instructions: "Click the chunks in order to build the reply.",
        questions: items.map((item) => ({
          number: counter.next(),
          prompt: item.context,
          options: orderSampleChunks(item).map((text, i) => ({ key: String(i + 1), text })),
          answer: [buildAnswerSentence(item.answer)],
        })),
      },
    ],
  };
}

function emailPassage(item: SampleEmail): SetPassage {
  const paragraphs = [
    item.situation,
    "In your email, do the following:",
    ...item.tasks.map((task) => `• ${task}`),
    "Write as much as you can and in complete sentences. You have 7 minutes.",
  ];
  return { title: "Write an Email", body: paragraphs.join("\n\n"), groups: [] };
}

function discussionPassage(item: SampleDiscussion): SetPassage {
  const paragraphs = [
    "Your professor is teaching a class. Write a post responding to the professor's question. In your response, express and support your opinion and make a contribution to the discussion in your own words. An effective response will contain at least 100 words. You have 10 minutes.",
    `Professor: ${item.professor}`,
    `${item.student1.name}: ${item.student1.post}`,
    `${item.student2.name}: ${item.student2.post}`,
  ];
  return { title: "Academic Discussion", body: paragraphs.join("\n\n"), groups: [] };
}

function interviewText(item: SampleInterview, question: number): string {
  const text = item.questions[question - 1];
  return question === 1 ? `${item.intro}\n\n${text}` : text;
}

function speakingPassages(scene: SampleRepeatScene, s: number, interview: SampleInterview, i: number): SetPassage[] {
  const repeats = scene.sentences.map((sentence, j) => ({
    title: `Listen and Repeat ${j + 1}`,
    body: sentence,
    ...audioOf(repeatAudio(scene, s, j + 1)),
    groups: [],
  }));
  const questions = interview.questions.map((_, j) => ({
    title: `Interview ${j + 1}`,
    body: interviewText(interview, j + 1),
    ...audioOf(interviewAudio(interview, i, j + 1)),
    groups: [],
  }));
  return [...repeats, ...questions];
}

// ---- sets ----

function readingSet(): PracticeSet {
  const counter = new QuestionCounter();
  const daily = sampleReadingTexts.filter((t) => t.kind === "daily");
  const academic = sampleReadingTexts.filter((t) => t.kind === "academic");
  return {
    title: "샘플 · Reading",
    kind: "reading",
    passages: [
      ...sampleCompleteWords.map((item) => sampleCompleteWordsPassage(item, counter)),
      ...[...daily, ...academic].map((item) => sampleReadingPassage(item, counter)),
    ],
  };
}

function listeningSet(): PracticeSet {
  const counter = new QuestionCounter();
  return {
    title: "샘플 · Listening",
    kind: "listening",
    passages: sampleListeningItems.map((item, k) => sampleListeningPassage(item, k, counter)),
  };
}

function writingSets(): PracticeSet[] {
  return sampleEmails.map((email, i) => {
    const discussion = sampleDiscussions[i % sampleDiscussions.length];
    return {
      title: `샘플 · Writing ${i + 1}: ${email.title}`,
      kind: "writing",
      passages: [emailPassage(email), discussionPassage(discussion)],
    };
  });
}

function speakingSets(): PracticeSet[] {
  return sampleRepeatScenes.map((scene, s) => {
    const i = s % sampleInterviews.length;
    const interview = sampleInterviews[i];
    return {
      title: `샘플 · Speaking ${s + 1}: ${scene.title} / ${interview.title}`,
      kind: "speaking",
      passages: speakingPassages(scene, s, interview, i),
    };
  });
}

/** The seven sample sets, built fresh. */
export function buildSampleSets(): PracticeSet[] {
  return [
    readingSet(),
    listeningSet(),
    {
      title: "샘플 · Writing: Build a Sentence",
      kind: "writing",
      passages: [buildSentencePassage(sampleBuildItems, new QuestionCounter())],
    },
    ...writingSets(),
    ...speakingSets(),
  ];
}
