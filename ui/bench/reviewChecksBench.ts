// Checks of the review aids that only the window's own web view can answer:
// the dictionary and its licence note served over the app scheme, and a word
// spoken by the built-in speech synthesis from start to end. Every figure is 1
// when the check holds (the GUI test reads them).
import { dictionaryPath, speakWord } from "../data/dictionary";

const speechWaitMs = 20_000;

async function dictionaryServed(): Promise<Record<string, number>> {
  const response = await fetch(dictionaryPath);
  const type = response.headers.get("content-type") ?? "";
  const text = await response.text();
  const headwords = Object.keys(JSON.parse(text) as object).length;
  const licence = await fetch("/dict/LICENSE.txt");
  const licenceText = await licence.text();
  return {
    dict_scheme_app: location.protocol === "app:" ? 1 : 0,
    dict_status_ok: response.status === 200 ? 1 : 0,
    dict_type_json: type.startsWith("application/json") ? 1 : 0,
    dict_headwords: headwords,
    licence_ok: licence.ok && licenceText.includes("CC BY-SA 4.0") ? 1 : 0,
  };
}

function speechRound(): Promise<Record<string, number>> {
  return new Promise((resolve) => {
    const t0 = performance.now();
    const seen = { speech_started: 0, speech_ended: 0, speech_error: 0, speech_end_ms: 0 };
    const done = () => {
      clearTimeout(timer);
      resolve(seen);
    };
    const timer = setTimeout(done, speechWaitMs);
    const spoken = speakWord("city", "en-GB", {
      onStart: () => (seen.speech_started = 1),
      onEnd: () => {
        seen.speech_ended = 1;
        seen.speech_end_ms = Math.round(performance.now() - t0);
        done();
      },
      onError: () => {
        seen.speech_error = 1;
        done();
      },
    });
    if (!spoken) {
      seen.speech_error = 1;
      done();
    }
  });
}

export async function run(): Promise<Record<string, number>> {
  return { ...(await dictionaryServed()), ...(await speechRound()) };
}
