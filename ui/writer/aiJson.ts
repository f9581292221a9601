// Reading one JSON object out of an AI reply, with one repeated ask.
export const notJsonText = "AI가 정해진 형식으로 답하지 않았습니다. 다시 시도해 주십시오.";
export const unreadableJsonText = "AI 응답을 읽지 못했습니다. 다시 시도하거나 다른 모델을 골라 주십시오.";

/** The JSON value between the reply's first "{" and last "}", repaired once if needed. */
export function parseAiJson(reply: string): unknown {
  const start = reply.indexOf("{");
  const end = reply.lastIndexOf("}");
  if (start < 0 || end < start) throw new Error(notJsonText);
  const text = reply.slice(start, end + 1);
  try {
    return JSON.parse(text);
  } catch {
    try {
      return JSON.parse(repairAiJson(text));
    } catch {
      throw new Error(unreadableJsonText);
    }
  }
}

/** Escapes raw control characters inside strings and drops trailing commas. */
export function repairAiJson(text: string): string {
  let out = "";
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === "\\") {
        out += c + (text[i + 1] ?? "");
        i += 1;
      } else if (c === '"') {
        inString = false;
        out += c;
      } else if (c === "\n") out += "\\n";
      else if (c === "\r") out += "\\r";
      else if (c === "\t") out += "\\t";
      else out += c;
    } else if (c === '"') {
      inString = true;
      out += c;
    } else if (c === ",") {
      let j = i + 1;
      while (j < text.length && /\s/.test(text[j])) j++;
      if (text[j] !== "}" && text[j] !== "]") out += c;
    } else out += c;
  }
  return out;
}

/**
 * Asks, parses and normalises; an unreadable or rejected reply costs exactly
 * one more ask. A failure of the ask itself (an AI error, a cancellation)
 * goes straight to the caller.
 */
export async function askJson<T = unknown>(
  ask: () => Promise<string>,
  normalise: (value: unknown) => T = (value) => value as T,
): Promise<T> {
  const first = await ask();
  try {
    return normalise(parseAiJson(first));
  } catch {
    const second = await ask();
    return normalise(parseAiJson(second));
  }
}
