// The task player's saves and feedback requests against the real core, with
// the stand-in AI tools: what is stored, what is asked, and what is shown.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { raterSystemPrompt } from "../ai/feedback";
import { defaultAiSettings } from "../ai/settings";
import { StandinTools } from "../ai/standins";
import { getDatabase } from "../data/db";
import { addPracticeEntry, listPracticeEntries, untranscribedBody } from "../data/entries";
import { storeSet } from "../data/testFixtures";
import { installHeadless, type Headless } from "../test-support/headless";
import { wavBytes } from "../test-support/setFile";
import { evaluateRecording } from "./taskEvaluation";
import { speechSetupMissingText } from "./taskHelpers";
import { taskActions } from "./taskHooks";
import { initialTaskState, taskReducer, unevaluableEntryText, type TaskAction, type TaskPlayerState } from "./taskModel";

let tools: StandinTools;
let core: Headless;

beforeAll(() => {
  // Node has no HTML parser; the task text here is plain paragraphs (the browser tests use the real one).
  vi.stubGlobal(
    "DOMParser",
    class {
      parseFromString(html: string) {
        return { body: { textContent: html.replace(/<[^>]*>/g, "") } };
      }
    },
  );
  tools = new StandinTools();
  core = installHeadless({ env: tools.env });
});

afterAll(async () => {
  vi.unstubAllGlobals();
  await core.dispose();
  tools.dispose();
});

/** A player over a stored set, driven without a screen. */
async function player(title: string, kind: "writing" | "speaking") {
  const set = await storeSet(title, kind, 0);
  const live = { current: taskReducer(initialTaskState, { type: "opened", set, draft: { type: "none" } }).state };
  const dispatched: TaskAction[] = [];
  const dispatch = (action: TaskAction) => {
    dispatched.push(action);
    live.current = taskReducer(live.current, action).state;
  };
  const reload = async () => dispatch({ type: "entriesLoaded", entries: await listPracticeEntries(set.id) });
  return { set, live, dispatched, apply: dispatch, actions: taskActions(live, dispatch, reload), reload };
}

const feedbackReply = JSON.stringify({
  overall: 4.3,
  summary: "좋습니다",
  criteria: [{ name: "Elaboration", band: 4, comment: "ok" }],
  strengths: [],
  improvements: [],
  corrections: [],
});

describe("typed answers", () => {
  it("stores the answer, then sends it to the chosen tool and stores the parsed feedback", async () => {
    tools.set("claude", "out", JSON.stringify({ result: `Here: ${feedbackReply}`, modelUsage: { "claude-test": {} } }));
    const { live, apply, actions, set } = await player("Discussion set", "writing");
    apply({ type: "type", text: "  I agree with Kelly because buses are cheap.  " });
    for (let i = 0; i < 7; i++) apply({ type: "tick" });
    await actions.saveAnswer(true);
    expect(live.current.entryErrors).toEqual({});

    const [entry] = await listPracticeEntries(set.id);
    expect(entry).toMatchObject({ body: "I agree with Kelly because buses are cheap.", wordCount: 8, durationSec: 7, audio: null });
    expect(entry.feedback).toMatchObject({ provider: "claude-cli", model: "claude-test", feedback: { overall: 4.5, summary: "좋습니다" } });
    expect(live.current).toMatchObject({ answers: {}, clock: 0, running: false, busyIds: [], entryErrors: {} });

    const [call, ...more] = tools.callsSending("claude", "<answer>\nI agree with Kelly because buses are cheap.\n</answer>");
    expect(more).toEqual([]);
    expect(call.system).toBe(raterSystemPrompt);
    expect(call.input).toContain("The answer has 8 words.");
  });

  it("keeps the answer, the clock and the draft when the entry cannot be stored", async () => {
    const { live, apply, actions, set, dispatched } = await player("Email set", "writing");
    apply({ type: "type", text: "Dear Professor" });
    apply({ type: "tick" });
    const db = await getDatabase();
    await db.execute(
      `CREATE TEMP TRIGGER refuse_entry BEFORE INSERT ON practice_entry BEGIN SELECT RAISE(ABORT, 'entry refused for the test'); END`,
      [],
    );
    try {
      await actions.saveAnswer(true);
    } finally {
      await db.execute("DROP TRIGGER refuse_entry", []);
    }
    expect(dispatched.at(-1)).toEqual({ type: "entrySaveFailed", message: expect.stringContaining("entry refused for the test") });
    const state: TaskPlayerState = live.current;
    expect([state.loadError, state.clock, state.running, state.answers[set.passages[0].id]]).toEqual([null, 1, true, "Dear Professor"]);
    expect(await listPracticeEntries(set.id)).toEqual([]);
  });
});

describe("one press, one record, one request", () => {
  it("stores and asks once for save presses in the same moment, and stores no blank answer", async () => {
    tools.set("claude", "out", JSON.stringify({ result: feedbackReply, modelUsage: { "claude-test": {} } }));
    const { apply, actions, set } = await player("Double press set", "writing");
    apply({ type: "type", text: "Buses come first." });
    await Promise.all([actions.saveAnswer(true), actions.saveAnswer(true), actions.saveAnswer(false)]);
    // Pressed again once the answer was stored and cleared, then on an answer of blanks.
    await actions.saveAnswer(true);
    apply({ type: "type", text: " \n\t" });
    await actions.saveAnswer(false);
    expect((await listPracticeEntries(set.id)).map((e) => e.body)).toEqual(["Buses come first."]);
    expect(tools.callsSending("claude", "Buses come first.")).toHaveLength(1);
  });

  it("asks once for an entry's feedback pressed again while it runs, and again once it ended", async () => {
    tools.set("claude", "out", JSON.stringify({ result: feedbackReply, modelUsage: { "claude-test": {} } }));
    const { set, actions, reload } = await player("Ask again set", "writing");
    const id = await addPracticeEntry(set.passages[0].id, "An essay about buses", 4, 30);
    await reload();
    const subject = { id, body: "An essay about buses", words: 4, audio: null };
    const asks = () => tools.callsSending("claude", "An essay about buses").length;
    await Promise.all([actions.askFeedback(subject), actions.askFeedback(subject)]);
    expect(asks()).toBe(1);
    await actions.askFeedback(subject);
    expect(asks()).toBe(2);
  });

  it("stores a take once for presses in the same moment and says which press stored it", async () => {
    const { actions, set } = await player("Double take set", "speaking");
    const take = { wav: wavBytes(1, 16000), seconds: 1 };
    expect(await Promise.all([actions.saveRecording(take), actions.saveRecording(take)])).toEqual([true, false]);
    expect(await listPracticeEntries(set.id)).toHaveLength(1);
  });
});

describe("entries without a recording", () => {
  it("refuses to evaluate a placeholder entry without audio and calls no AI", async () => {
    const { set, actions, live, reload } = await player("Spoken set", "speaking");
    const id = await addPracticeEntry(set.passages[0].id, untranscribedBody, 0, 12);
    await reload();
    await actions.askFeedback({ id, body: untranscribedBody, words: 0, audio: null });
    expect(tools.callsSending("claude", untranscribedBody)).toEqual([]);
    expect(live.current.entryErrors[id]).toBe(unevaluableEntryText);
    expect(live.current.busyIds).toEqual([]);
    expect((await listPracticeEntries(set.id))[0].feedback).toBeNull();
  });

  it("shows a failed delete in the list and keeps the entry", async () => {
    const { set, actions, live, reload } = await player("Delete set", "writing");
    const id = await addPracticeEntry(set.passages[0].id, "An essay", 2, 60);
    await reload();
    const db = await getDatabase();
    await db.execute(`CREATE TEMP TRIGGER keep_entry BEFORE DELETE ON practice_entry BEGIN SELECT RAISE(ABORT, 'kept for the test'); END`, []);
    try {
      await actions.deleteEntry(id);
    } finally {
      await db.execute("DROP TRIGGER keep_entry", []);
    }
    expect(live.current.listError).toContain("kept for the test");
    expect(live.current.loadError).toBeNull();
    expect(live.current.entries.map((e) => e.id)).toEqual([id]);
    await actions.deleteEntry(id);
    expect([live.current.listError, live.current.entries]).toEqual(["", []]);
  });
});

describe("evaluateRecording", () => {
  it("asks for the speech setup before any command when the speech model is blank", async () => {
    const blank = { ...defaultAiSettings(), speechModel: " \t" };
    await expect(evaluateRecording(blank, "aud-0123456789abcdef0123456789abcdef.wav", "Interview 1", "Tell me.")).rejects.toThrow(
      speechSetupMissingText,
    );
  });
});
