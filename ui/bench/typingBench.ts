// Typing speed of the page's text fields under real key presses: bench/typing.sh
// types into the window with xdotool, so every key goes through the X server,
// GTK and the web view's own key path. The suite first shows a bare <textarea>
// (no React, no styles) as the measure of what the web view takes in, then
// starts the program's own page and opens, in turn, the task player's answer
// box (the email task of the sample set "Writing 1"), two bare textareas on
// the task player, a Complete-the-Words blank of the test player (the sample
// Reading set) and the library search.
//
// For each field the suite focuses it, prints "TYPING ready <field> <text>"
// and records, for every input event of the field, when it came. The field is
// done once it holds the text, or when no key has come for a while. A short
// warm-up into the bare textarea comes first, so that the first keys' one-time
// costs (key maps, input method) fall on no measured field.
import { sleep } from "./playerChecks";
import { answerBox, openSet, pressSidebar, samplesInstalled, shownIn, waitForElement } from "./programSteps";
import { figuresOf, type FieldFigures, type Typed } from "./typingFigures";

type TextField = HTMLInputElement | HTMLTextAreaElement;

/** What a learner might type: lowercase letters, spaces, commas and full stops (no Shift), 240 keys. */
const prose = (
  "dear professor kim, i am writing to ask whether i could hand in the report for our history class " +
  "a few days late. my grandmother was in the hospital last week, and i spent most of my time with my " +
  "family there. i have finished the reading and most of the draft, so"
).slice(0, 240);
/** A word blank moves on at a space, so it is typed the same length in letters alone. */
const letters = prose.replace(/[^a-z]/g, "").repeat(2).slice(0, prose.length);
const warmUpText = "warm up of the keys";

/** Time given to a screen after it is shown, so that its loading is over before the first key. */
const settleMs = 1500;
/** How long the first key may take to arrive after "ready". */
const firstKeyWaitMs = 60_000;
/** Without a key for this long after the last, the rest is counted as lost. */
const quietMs = 15_000;

/** Records the field's input events until it holds `text` or the keys stop coming. */
function watchTyping(field: TextField, text: string): Promise<Typed> {
  return new Promise((resolve) => {
    const at: number[] = [];
    let timer: ReturnType<typeof setTimeout>;
    const finish = () => {
      document.removeEventListener("input", onInput, true);
      resolve({ at, value: field.value });
    };
    // Captured at the document, before any handler of the page runs.
    const onInput = (event: Event) => {
      if (event.target !== field) return;
      at.push(performance.now());
      clearTimeout(timer);
      if (field.value === text) finish();
      else timer = setTimeout(finish, quietMs);
    };
    document.addEventListener("input", onInput, true);
    timer = setTimeout(finish, firstKeyWaitMs);
  });
}

function describe(element: Element | null): string {
  if (!element || element === document.body) return "nothing";
  const label = element.getAttribute("aria-label") ?? element.getAttribute("placeholder") ?? element.className;
  return `<${element.tagName.toLowerCase()}> ${label}`.trim();
}

/** Focuses the field, asks for the keys and waits until they have come. */
async function typeInto(name: string, field: TextField, text: string): Promise<FieldFigures> {
  if (field.value !== "") throw new Error(`the ${name} field is not empty before typing: "${field.value.slice(0, 40)}"`);
  field.scrollIntoView({ block: "nearest" });
  field.focus();
  await sleep(settleMs);
  if (document.activeElement !== field) field.focus();
  if (document.activeElement !== field) throw new Error(`the ${name} field does not keep the focus (it is on ${describe(document.activeElement)})`);
  const typed = watchTyping(field, text);
  console.log(`TYPING ready ${name} ${text}`);
  const result = await typed;
  if (result.at.length === 0) {
    throw new Error(`no typed key reached the ${name} field in ${firstKeyWaitMs / 1000} s (the focus is on ${describe(document.activeElement)})`);
  }
  return figuresOf(text, result);
}

interface Field {
  name: string;
  text: string;
  /** Shows the field's screen and gives the field. */
  open(): Promise<TextField>;
  /** Takes away what the suite added for the field. */
  close?(field: TextField): void;
}

/** A bare textarea: no React, no class, no handler of the page. */
function bareTextarea(): HTMLTextAreaElement {
  const bare = document.createElement("textarea");
  bare.style.cssText = "width: 800px; height: 200px";
  return bare;
}

const removeField = (field: TextField) => field.remove();

// The two bare textareas on the task player (its clock running from the first
// key in the answer box) tell where a slow answer box loses its time: one in
// the player's own layout, right after the answer box, and one fixed above the
// page, where typing lays out and paints nothing of the player.
const programFields: Field[] = [
  {
    name: "task",
    text: prose,
    async open() {
      await openSet("샘플 · Writing 1:");
      return answerBox();
    },
  },
  {
    name: "inlayout",
    text: prose,
    async open() {
      const bare = bareTextarea();
      (await answerBox()).after(bare);
      return bare;
    },
    close: removeField,
  },
  {
    name: "overlay",
    text: prose,
    async open() {
      const bare = bareTextarea();
      bare.style.cssText += "; position: fixed; left: 40px; top: 40px; z-index: 2147483647";
      document.body.append(bare);
      return bare;
    },
    close: removeField,
  },
  {
    name: "test",
    text: letters,
    async open() {
      await openSet("샘플 · Reading");
      return waitForElement("a Complete-the-Words blank of the test player (an input labelled \"…번 빈칸\")", () =>
        shownIn<HTMLInputElement>('input.cword-input, input[aria-label$="빈칸"]').find((i) => !i.disabled),
      );
    },
  },
  {
    name: "library",
    text: prose,
    async open() {
      pressSidebar("전체 세트");
      return waitForElement("the library search (a search input in the library)", () =>
        shownIn<HTMLInputElement>('input[type="search"], input[placeholder*="검색"]').at(0),
      );
    },
  },
];

async function typeIntoPlainPage(): Promise<FieldFigures> {
  const plain = bareTextarea();
  document.body.append(plain);
  await typeInto("warmup", plain, warmUpText);
  plain.value = "";
  const figures = await typeInto("plain", plain, prose);
  plain.remove();
  return figures;
}

/**
 * For each field (plain, task, inlayout, overlay, test, library): `<field>_keys_per_s`, its
 * `<field>_ratio` to the plain field, `<field>_lost` keys, `<field>_exact`
 * (1 when the field holds exactly the typed text), `<field>_max_gap_ms`
 * between two keys taken in, and `<field>_first_ms` / `<field>_last_ms`, the
 * wall-clock times of the first and last key taken in.
 */
export async function run(): Promise<Record<string, number>> {
  const measured: [string, FieldFigures][] = [["plain", await typeIntoPlainPage()]];
  // The program's own page, as its entry starts it.
  await import("../shell/main");
  await samplesInstalled();
  for (const field of programFields) {
    const element = await field.open();
    measured.push([field.name, await typeInto(field.name, element, field.text)]);
    field.close?.(element);
  }
  const plainRate = measured[0][1].keysPerS;
  const figures: Record<string, number> = { keys: prose.length };
  for (const [name, f] of measured) {
    figures[`${name}_keys_per_s`] = Math.round(f.keysPerS * 10) / 10;
    figures[`${name}_ratio`] = plainRate > 0 ? Math.round((f.keysPerS / plainRate) * 1000) / 1000 : 0;
    figures[`${name}_lost`] = f.lost;
    figures[`${name}_exact`] = f.exact ? 1 : 0;
    figures[`${name}_max_gap_ms`] = f.maxGapMs;
    figures[`${name}_first_ms`] = f.firstEpochMs;
    figures[`${name}_last_ms`] = f.lastEpochMs;
  }
  return figures;
}
