// Stand-in "claude" and "codex" tools for set-writer tests: a temporary bin
// folder that becomes the core's only PATH, holding writerTool.cjs under both
// names, its replies and plans, and the log of every ask.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { cannedReplies, writerRoles, type ReplyRule } from "./cannedReplies";

export { cannedReplies, crossCheckedSettings, fixtureModules, moduleLine, moduleReplies, writerRoles, type ReplyRule } from "./cannedReplies";

const toolScript = resolve(__dirname, "writerTool.cjs");

export type WriterRole = keyof typeof writerRoles | "unknown";

export interface StandinPlan {
  id: string;
  role?: WriterRole;
  /** First line of the module's write ask (see `moduleLine`). */
  module?: string;
  firstLine?: string;
  contains?: string;
  action: "fail" | "sleep" | "garbage";
  seconds?: number;
}

export interface LoggedAsk {
  tool: "claude" | "codex";
  role: WriterRole;
  module: string;
  firstLine: string;
  plan: string | null;
  matched: boolean;
  pid: number;
  pgid: number;
  at: number;
  prompt: string;
}

export class WriterStandins {
  readonly root = mkdtempSync(join(tmpdir(), "quarrow-writer-standins-"));
  readonly bin = join(this.root, "bin");
  readonly tmp = join(this.root, "tmp");
  private replies: ReplyRule[] = cannedReplies();
  private plans: StandinPlan[] = [];

  constructor() {
    mkdirSync(this.bin);
    mkdirSync(this.tmp);
    const script = `#!${process.execPath}\n${readFileSync(toolScript, "utf8")}`;
    for (const name of ["claude", "codex"]) {
      writeFileSync(join(this.bin, name), script);
      chmodSync(join(this.bin, name), 0o755);
    }
    this.writeConfig();
  }

  /** Environment for the core: only the stand-ins on PATH, run folders in our own TMPDIR. */
  get env(): Record<string, string> {
    return { PATH: this.bin, TMPDIR: this.tmp };
  }

  private writeConfig(): void {
    writeFileSync(join(this.bin, "writer.json"), JSON.stringify({ roles: writerRoles, replies: this.replies, plans: this.plans }));
  }

  /** Rules tried before the canned ones. */
  prependReplies(rules: ReplyRule[]): void {
    this.replies = [...rules, ...this.replies];
    this.writeConfig();
  }

  /** Plans for the next asks (each used once); replaces earlier plans. */
  setPlans(plans: StandinPlan[]): void {
    this.plans = plans;
    this.writeConfig();
  }

  /** Every ask logged so far, in order; a line a tool is still writing is left for a later call. */
  asks(): LoggedAsk[] {
    const log = join(this.bin, "writer.log");
    if (!existsSync(log)) return [];
    const lines = readFileSync(log, "utf8").split("\n");
    return lines
      .slice(0, -1)
      .filter((line) => line !== "")
      .map((line) => JSON.parse(line) as LoggedAsk);
  }

  /** Forgets the plans, the asks and the current module. */
  reset(): void {
    this.setPlans([]);
    rmSync(join(this.bin, "writer.log"), { force: true });
    rmSync(join(this.bin, "writer.state.json"), { force: true });
  }

  dispose(): void {
    rmSync(this.root, { recursive: true, force: true });
  }
}
