// The stand-in AI tools for page tests: copies of tests/standins/ai-tool.sh as
// claude, codex and agy in a temporary bin folder that becomes the core's only PATH.
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const script = resolve(__dirname, "../../tests/standins/ai-tool.sh");

/** One recorded start of a stand-in: its standard input and the system prompt it was handed as a file ("" when none). */
export interface StandinCall {
  input: string;
  system: string;
}

/** A file's text, or "" when it is not there (yet). */
function readOptional(path: string): string {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
}

export class StandinTools {
  readonly root = mkdtempSync(join(tmpdir(), "quarrow-standins-"));
  readonly bin = join(this.root, "bin");
  readonly tmp = join(this.root, "tmp");

  constructor() {
    mkdirSync(this.bin);
    mkdirSync(this.tmp);
    for (const name of ["claude", "codex", "agy"]) {
      copyFileSync(script, join(this.bin, name));
      chmodSync(join(this.bin, name), 0o755);
    }
  }

  /** Environment for the core: only the stand-ins on PATH, run folders in our own TMPDIR. */
  get env(): Record<string, string> {
    return { PATH: this.bin, TMPDIR: this.tmp };
  }

  set(tool: string, suffix: string, text: string): void {
    writeFileSync(join(this.bin, `${tool}.${suffix}`), text);
  }

  /** How many times the tool has been started. */
  callCount(tool: string): number {
    try {
      return readdirSync(join(this.bin, `${tool}.calls`)).length;
    } catch {
      return 0;
    }
  }

  /**
   * The recorded input of each call, in no particular order (calls are kept by process id):
   * a test finds its own calls by what it sent, never as the last one.
   */
  inputs(tool: string): string[] {
    return this.calls(tool).map((call) => call.input);
  }

  /** The recorded calls whose input holds `text`: the calls a test caused by sending it. */
  callsSending(tool: string, text: string): StandinCall[] {
    return this.calls(tool).filter((call) => call.input.includes(text));
  }

  private calls(tool: string): StandinCall[] {
    const dir = join(this.bin, `${tool}.calls`);
    let names: string[];
    try {
      names = readdirSync(dir);
    } catch {
      return [];
    }
    return names.map((name) => ({ input: readOptional(join(dir, name, "input")), system: readOptional(join(dir, name, "system")) }));
  }

  dispose(): void {
    rmSync(this.root, { recursive: true, force: true });
  }
}
