// Audio for the passages of a listening module or the speaking section: the
// script and speakers of each passage, the voices, and the synthesis with
// two tries per passage.
import type { PracticeSet } from "../../model/set";
import type { AiSettings } from "../../ai/settings";
import { synthesizeSpeech, type TtsReply } from "../../ai/speech";
import { ttsVoices, type TtsTurn } from "../../ai/ttsVoices";
import type { Asker } from "../asker";
import { buildListeningSet, buildSpeakingSet, itemsInTaskOrder } from "../builders";
import type { SectionDraft } from "../draftMeasures";
import type { Gender, ListeningItem, SpeakingDraft } from "../drafts";
import { isCancelled } from "./asks";
import type { PlannedPart } from "./types";

export interface VoicedSpeaker {
  role: string;
  gender?: Gender;
  accent: string;
}

export interface PassageScript {
  turns: TtsTurn[];
  speakers: Record<string, VoicedSpeaker>;
}

export type VoicesFor = (passage: number) => PassageScript;

export interface AudioPlan {
  test: PracticeSet;
  voicesFor: VoicesFor;
}

const accent = "american";

function listeningPlan(part: PlannedPart, items: ListeningItem[]): AudioPlan {
  const ordered = itemsInTaskOrder(items);
  const test = buildListeningSet([{ module: part.module ?? "router", draft: items }], "").test;
  return {
    test,
    voicesFor: (n) => {
      const item = ordered[n];
      const speakers = Object.fromEntries(Object.entries(item?.speakers ?? {}).map(([id, s]) => [id, { ...s, accent }]));
      return { turns: (item?.turns ?? []).map((t) => ({ speaker: t.speaker, text: t.text })), speakers };
    },
  };
}

function speakingPlan(draft: SpeakingDraft): AudioPlan {
  const test = buildSpeakingSet(draft, "").test;
  return {
    test,
    voicesFor: (n) => {
      const passage = test.passages[n];
      const interviewer = /^interview/i.test(passage?.title ?? "");
      const speaker: VoicedSpeaker = interviewer ? { role: "Interviewer", gender: "female", accent } : { role: "Guide", gender: "male", accent };
      return { turns: [{ speaker: "S", text: (passage?.body ?? "").replace(/[\r\n]+/g, " ") }], speakers: { S: speaker } };
    },
  };
}

/** The set whose passages get audio and each passage's script; null for sections without audio. */
export function audioPlanFor(part: PlannedPart, draft: SectionDraft): AudioPlan | null {
  if (part.section === "listening") return listeningPlan(part, draft as ListeningItem[]);
  if (part.section === "speaking") return speakingPlan(draft as SpeakingDraft);
  return null;
}

/** A voice per speaker: the first of its gender's list not yet given in this script, else the list's first. */
export function pickVoices(speakers: Readonly<Record<string, { role?: string; gender?: Gender }>>): Record<string, string> {
  const given = new Set<string>();
  const voices: Record<string, string> = {};
  for (const [id, speaker] of Object.entries(speakers)) {
    const list = speaker.gender === "male" ? ttsVoices.male : ttsVoices.female;
    const voice = list.find((v) => !given.has(v)) ?? list[0];
    given.add(voice);
    Object.defineProperty(voices, id, { value: voice, enumerable: true, writable: true, configurable: true });
  }
  return voices;
}

export type Synthesize = (model: string, turns: readonly TtsTurn[], voices: Record<string, string>) => Promise<TtsReply>;

const triesPerPassage = 2;

/** One archived name per passage, or null for a passage that failed twice. */
export async function makePassageAudio(
  asker: Asker,
  settings: AiSettings,
  test: PracticeSet,
  voicesFor: VoicesFor,
  synthesize: Synthesize = synthesizeSpeech,
): Promise<(string | null)[]> {
  const names: (string | null)[] = [];
  for (let n = 0; n < test.passages.length; n++) {
    asker.stop();
    const { turns, speakers } = voicesFor(n);
    names.push(await passageAudio(asker, settings.ttsModel, turns, pickVoices(speakers), synthesize));
  }
  return names;
}

async function passageAudio(asker: Asker, model: string, turns: TtsTurn[], voices: Record<string, string>, synthesize: Synthesize): Promise<string | null> {
  for (let attempt = 0; attempt < triesPerPassage; attempt++) {
    if (attempt > 0) asker.stop();
    try {
      return (await synthesize(model, turns, voices)).name;
    } catch (error) {
      if (isCancelled(error)) throw error;
    }
  }
  return null;
}
