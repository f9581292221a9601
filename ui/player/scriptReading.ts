// Reading a script aloud with the installed English voices when a passage has
// no recorded audio.

export interface ScriptLine {
  text: string;
  voice: 0 | 1;
}

export function hasSpeechSynthesis(): boolean {
  return typeof window !== "undefined" && "speechSynthesis" in window && typeof SpeechSynthesisUtterance !== "undefined";
}

/** Installed English voices, the "en-US" ones first, otherwise in the system's order. */
export function englishVoices(): SpeechSynthesisVoice[] {
  if (!hasSpeechSynthesis()) return [];
  const english = window.speechSynthesis.getVoices().filter((v) => v.lang.toLowerCase().startsWith("en"));
  return [...english.filter((v) => v.lang === "en-US"), ...english.filter((v) => v.lang !== "en-US")];
}

const speakerLine = /^([A-Z][A-Za-z0-9_ .'-]{0,30}):\s+(.*)$/;

/** Script lines with alternating voices by speaker, in the order speakers first appear. */
export function splitScriptLines(script: string): ScriptLine[] {
  const speakers: string[] = [];
  const lines: ScriptLine[] = [];
  for (const raw of script.split("\n")) {
    const line = raw.trim();
    if (!line) continue;
    const m = speakerLine.exec(line);
    if (!m) {
      lines.push({ text: line, voice: 0 });
      continue;
    }
    let at = speakers.indexOf(m[1]);
    if (at < 0) at = speakers.push(m[1]) - 1;
    lines.push({ text: m[2], voice: (at % 2) as 0 | 1 });
  }
  return lines;
}

export const lineGapMs = 300;

/**
 * Speaks the lines in turn, 300 ms apart; returns a stop function that ends
 * the run without calling onEnd.
 */
export function speakLines(lines: readonly ScriptLine[], onEnd: () => void): () => void {
  if (!hasSpeechSynthesis()) {
    onEnd();
    return () => {};
  }
  const synth = window.speechSynthesis;
  synth.cancel();
  const voices = englishVoices();
  let stopped = false;
  let gap: ReturnType<typeof setTimeout> | undefined;

  const speak = (i: number) => {
    if (stopped) return;
    if (i >= lines.length) {
      onEnd();
      return;
    }
    const line = lines[i];
    const utterance = new SpeechSynthesisUtterance(line.text);
    utterance.lang = "en-US";
    utterance.rate = 1;
    if (voices.length > 0) utterance.voice = voices[line.voice % voices.length];
    // With one voice the two speakers are told apart by pitch.
    if (voices.length < 2) utterance.pitch = line.voice === 1 ? 1.25 : 0.95;
    // An utterance reports either its end or an error; act on the first only.
    let settled = false;
    utterance.onend = () => {
      if (settled) return;
      settled = true;
      if (!stopped) gap = setTimeout(() => speak(i + 1), lineGapMs);
    };
    utterance.onerror = () => {
      if (settled) return;
      settled = true;
      speak(i + 1);
    };
    synth.speak(utterance);
  };
  speak(0);
  return () => {
    stopped = true;
    if (gap !== undefined) clearTimeout(gap);
    synth.cancel();
  };
}
