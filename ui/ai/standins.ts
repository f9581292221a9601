// The stand-in AI tools for page tests: copies of tests/standins/ai-tool.sh as
// claude, codex and agy in a temporary bin folder that becomes the core's only PATH.
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const script = resolve(__dirname, "../../tests/standins/ai-tool.sh");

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

  /** The recorded input of each call. */
  inputs(tool: string): string[] {
    const dir = join(this.bin, `${tool}.calls`);
    return readdirSync(dir).map((call) => readFileSync(join(dir, call, "input"), "utf8"));
  }

  dispose(): void {
    rmSync(this.root, { recursive: true, force: true });
  }
}
