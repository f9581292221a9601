import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { getDatabase } from "./db";
import { saveSet } from "./sets";
import { validSet } from "./testFixtures";
import {
  clearGenerationCheckpoint,
  collectReferenceText,
  getSetGeneration,
  getSetSource,
  loadGenerationCheckpoint,
  saveGenerationCheckpoint,
  saveSetGeneration,
  setPassageAudio,
  updateGenerationOptions,
} from "./writerRecords";

const audio = `aud-${"ab".repeat(16)}.mp3`;

const listeningSet = (title: string) =>
  validSet({
    title,
    kind: "listening",
    passages: [0, 1].map((i) => ({
      title: `Item ${i}`,
      body: `Woman: line ${i}`,
      ...(i === 0 ? { audio: `aud-${"cd".repeat(16)}.mp3` } : {}),
      groups: [{ questions: [{ number: i + 1, prompt: "Q", options: ["A", "B", "C", "D"].map((key) => ({ key, text: key })), answer: "A" }] }],
    })),
  });

async function rows<T>(query: string, values: (string | number)[] = []): Promise<T[]> {
  return (await getDatabase()).select<T>(query, values);
}

describe("set-writer records through the real core", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless();
  });
  afterAll(() => core.dispose());

  describe("generation checkpoint", () => {
    beforeEach(() => clearGenerationCheckpoint());

    it("keeps one row with the latest request and progress", async () => {
      await clearGenerationCheckpoint();
      expect(await loadGenerationCheckpoint()).toBeNull();
      await saveGenerationCheckpoint({ sections: ["reading"] }, { parts: [1] });
      await saveGenerationCheckpoint({ sections: ["writing"] }, { parts: [{ section: "writing" }] });
      expect(await rows("SELECT id FROM gen_progress")).toEqual([{ id: 1 }]);
      const checkpoint = await loadGenerationCheckpoint();
      expect(checkpoint).toMatchObject({ request: { sections: ["writing"] }, progress: { parts: [{ section: "writing" }] } });
      expect(checkpoint?.updatedAt).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    });

    it("reads an unreadable row as no checkpoint", async () => {
      await (await getDatabase()).execute("INSERT INTO gen_progress (id, request_json, progress_json) VALUES (1, '{}', '{broken')");
      expect(await loadGenerationCheckpoint()).toBeNull();
    });
  });

  describe("generation records", () => {
    it("stores the options as JSON and reads them back", async () => {
      const id = await saveSet(listingSetTitle("Generated"), "ai");
      const options = { exam: true, record: { format: 1, status: "pending", criteria: [] } };
      await saveSetGeneration(id, { topic: "(AI가 고름)", band: 0, provider: "claude-cli", model: "m", options });
      expect(await getSetGeneration(id)).toEqual({ topic: "(AI가 고름)", band: 0, provider: "claude-cli", model: "m", options });
      await updateGenerationOptions<typeof options & { lines?: string[] }>(id, (old) => ({ ...old, lines: ["일치 10/10"] }));
      expect((await getSetGeneration(id))?.options).toEqual({ ...options, lines: ["일치 10/10"] });
    });

    it("leaves a set the writer did not write alone", async () => {
      const id = await saveSet(listingSetTitle("Imported"), "shared");
      let called = false;
      await updateGenerationOptions(id, (old) => {
        called = true;
        return old;
      });
      expect(called).toBe(false);
      expect(await getSetGeneration(id)).toBeNull();
      expect(await rows("SELECT test_id FROM test_gen WHERE test_id = $1", [id])).toEqual([]);
    });

    it("fails with the parser's text on stored options that do not parse", async () => {
      const id = await saveSet(listingSetTitle("Broken record"), "ai");
      await (await getDatabase()).execute(
        "INSERT INTO test_gen (test_id, topic, band, provider, model, options_json) VALUES ($1, 't', 0, 'p', 'm', '{oops')",
        [id],
      );
      let parserText = "";
      try {
        JSON.parse("{oops");
      } catch (e) {
        parserText = (e as Error).message;
      }
      await expect(getSetGeneration(id)).rejects.toThrow(parserText);
    });
  });

  describe("passage audio", () => {
    it("sets the audio in the passage row and appends it to the stored JSON", async () => {
      const id = await saveSet(listeningSet("With audio"), "ai");
      const before = await getSetSource(id);
      await setPassageAudio(id, 1, audio);
      expect(await rows("SELECT ord, audio FROM passage WHERE test_id = $1 ORDER BY ord", [id])).toEqual([
        { ord: 0, audio: `aud-${"cd".repeat(16)}.mp3` },
        { ord: 1, audio },
      ]);
      const after = JSON.parse((await getSetSource(id)) ?? "null");
      expect(Object.keys(after.passages[1]).at(-1)).toBe("audio");
      expect(after.passages[1].audio).toBe(audio);
      await setPassageAudio(id, 0, audio);
      const replaced = JSON.parse((await getSetSource(id)) ?? "null");
      expect(Object.keys(replaced.passages[0])).toEqual(Object.keys(JSON.parse(before ?? "null").passages[0]));
      // The hash stays that of the set as first saved.
      const [{ content_hash }] = await rows<{ content_hash: string }>("SELECT content_hash FROM test WHERE id = $1", [id]);
      expect(content_hash).toHaveLength(64);
    });

    it("still sets the passage row of a set without a stored JSON, and rewrites the JSON when there is no such passage", async () => {
      const id = await saveSet(listeningSet("No source"), "ai");
      const text = await getSetSource(id);
      await (await getDatabase()).execute("DELETE FROM test_source WHERE test_id = $1", [id]);
      await setPassageAudio(id, 1, audio);
      expect(await getSetSource(id)).toBeNull();
      expect(await rows("SELECT audio FROM passage WHERE test_id = $1 AND ord = 1", [id])).toEqual([{ audio }]);

      const other = await saveSet(listeningSet("Beyond"), "ai");
      await (await getDatabase()).execute("UPDATE test_source SET json = $1 WHERE test_id = $2", [`  ${text}`, other]);
      await setPassageAudio(other, 7, audio);
      expect(await getSetSource(other)).toBe(text);
    });
  });

  describe("reference text", () => {
    beforeEach(async () => {
      const db = await getDatabase();
      await db.execute("DELETE FROM reference_doc");
      await db.execute("DELETE FROM test WHERE source_id IS NULL OR source_id = (SELECT id FROM source WHERE adapter = 'mine')");
    });

    async function addDoc(name: string, body: string, enabled = 1) {
      await (await getDatabase()).execute("INSERT INTO reference_doc (name, body, enabled) VALUES ($1, $2, $3)", [name, body, enabled]);
    }

    /** A set of the learner's own: under the "mine" source, or (as a set whose source is gone) under none. */
    async function addOwnSet(set: ReturnType<typeof validSet>, withoutSource = false) {
      const id = await saveSet(set, "shared");
      const source = withoutSource ? "NULL" : "(SELECT id FROM source WHERE adapter = 'mine')";
      await (await getDatabase()).execute(`UPDATE test SET source_id = ${source} WHERE id = $1`, [id]);
      return id;
    }

    it("is empty with no documents and no own sets, and never shows disabled documents", async () => {
      await addDoc("Hidden", "secret text", 0);
      expect(await collectReferenceText()).toBe("");
    });

    it("cuts one long document at the limit, heading included", async () => {
      await addDoc("Long", "x".repeat(50_000));
      const text = await collectReferenceText();
      expect(text).toHaveLength(40_000);
      expect(text.startsWith("## Document · Long\nxxx")).toBe(true);
    });

    it("puts documents first and then own sets by kind and id, each as a block", async () => {
      await addDoc("Notes", "바다 거북 notes");
      await addOwnSet(
        validSet({
          title: "Own writing",
          kind: "writing",
          passages: [{ title: "Email", body: "Write to Sam.\n\nBe polite.", sample: "Dear Sam," }],
        }),
        true,
      );
      await addOwnSet(
        validSet({
          title: "Own reading",
          kind: "reading",
          passages: [
            {
              body: "A text [[2]].",
              groups: [
                {
                  instructions: "Choose one.",
                  questions: [
                    { number: 1, prompt: "Why?", options: ["A", "B", "C", "D"].map((key) => ({ key, text: `opt ${key}` })), answer: "B" },
                  ],
                },
                { type: "cword", questions: [{ number: 2, prompt: "wo", answer: ["rd", "word"] }] },
              ],
            },
          ],
        }),
      );
      expect(await collectReferenceText()).toBe(
        [
          "## Document · Notes\n바다 거북 notes",
          "## READING · Own reading\nA text [[2]].\n(mcq) Choose one.\n1. Why? [A. opt A / B. opt B / C. opt C / D. opt D] → B\n2. wo → rd | word",
          "## WRITING · Own writing\n### Email\nWrite to Sam.\n\nBe polite.\nModel answer: Dear Sam,",
        ].join("\n\n"),
      );
      // A set that does not fit after another piece is left out whole; the limit counts pieces only.
      const notes = "## Document · Notes\n바다 거북 notes";
      expect(await collectReferenceText(Array.from(notes).length + 10)).toBe(notes);
    });

    it("cuts the first set when nothing else was taken", async () => {
      await addOwnSet(validSet({ title: "Only", kind: "speaking", passages: [{ body: "Say this sentence again." }] }));
      expect(await collectReferenceText(20)).toBe("## SPEAKING · Only\nS");
    });
  });
});

function listingSetTitle(title: string) {
  return validSet({ title, kind: "writing", passages: [{ body: `${title} task` }] });
}
