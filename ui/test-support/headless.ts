// A quarrow-headless child process in temporary XDG folders, speaking JSON
// lines; page tests route `invoke` through it so they run against the real core.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import type { InvokeArgs, Transport } from "../data/bridge";

export const headlessPath =
  process.env.QUARROW_HEADLESS ?? resolve(__dirname, "../../build/quarrow-headless");

export interface HeadlessOptions {
  /** Command-line arguments for the core. */
  args?: string[];
  /** Reuse this home folder (for restarts); a new one is made otherwise. */
  home?: string;
  env?: Record<string, string>;
  /** A program and its arguments put in front of the core's own command line. */
  launcher?: string[];
}

type Pending = { resolve: (v: unknown) => void; reject: (e: unknown) => void };

export class Headless implements Transport {
  readonly home: string;
  readonly child: ChildProcessWithoutNullStreams;
  readonly events: { event: string; payload: unknown }[] = [];
  stderr = "";
  private nextId = 1;
  private pending = new Map<number, Pending>();
  private listeners = new Map<string, Set<(payload: unknown) => void>>();
  private exited: Promise<number | null>;

  constructor(options: HeadlessOptions = {}) {
    this.home = options.home ?? mkdtempSync(join(tmpdir(), "quarrow-page-"));
    const dirs = { HOME: "home", XDG_DATA_HOME: "data", XDG_STATE_HOME: "state", XDG_CONFIG_HOME: "config" };
    const env: Record<string, string> = { ...(process.env as Record<string, string>) };
    for (const [key, sub] of Object.entries(dirs)) {
      env[key] = join(this.home, sub);
      mkdirSync(env[key], { recursive: true });
    }
    Object.assign(env, options.env ?? {});
    const [program, ...argv] = [...(options.launcher ?? []), headlessPath, ...(options.args ?? [])];
    this.child = spawn(program, argv, { env, stdio: ["pipe", "pipe", "pipe"] });
    this.child.stderr.on("data", (d) => (this.stderr += d.toString()));
    this.exited = new Promise((res) => this.child.on("exit", (code) => res(code)));
    const lines = createInterface({ input: this.child.stdout });
    lines.on("line", (line) => this.onLine(line));
    // A core that has ended answers nothing more: fail what is waiting, and
    // let a write into the closed pipe fail its call instead of the test run.
    this.child.stdin.on("error", () => {});
    this.child.on("exit", () => {
      for (const p of this.pending.values()) p.reject(new Error("quarrow-headless exited"));
      this.pending.clear();
    });
  }

  /** The application's data folder inside the temporary home. */
  get dataDir(): string {
    return join(this.home, "data", "com.quarrow.app");
  }

  private onLine(line: string): void {
    const msg = JSON.parse(line);
    if ("event" in msg) {
      this.events.push({ event: msg.event, payload: msg.payload });
      for (const h of this.listeners.get(msg.event) ?? []) h(msg.payload);
      return;
    }
    const p = this.pending.get(msg.id);
    if (!p) return;
    this.pending.delete(msg.id);
    if ("err" in msg) p.reject(new Error(msg.err));
    else if ("bytes" in msg) {
      const buf = Buffer.from(msg.bytes, "base64");
      p.resolve(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength));
    } else p.resolve(msg.ok);
  }

  /** Sends one request; bytes bodies go base64-encoded. */
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown> {
    const id = this.nextId++;
    const request: Record<string, unknown> = { id, cmd };
    if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
      request.bytes = Buffer.from(args instanceof Uint8Array ? args : new Uint8Array(args)).toString("base64");
    } else request.args = args ?? {};
    if (this.child.exitCode !== null || this.child.signalCode !== null) {
      return Promise.reject(new Error("quarrow-headless exited"));
    }
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.child.stdin.write(JSON.stringify(request) + "\n");
    });
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set!.delete(handler);
  }

  /** Ends input (the core runs its exit sequence) and waits for the exit code. */
  async close(): Promise<number | null> {
    this.child.stdin.end();
    return this.exited;
  }

  /** Closes the core and removes the temporary home. */
  async dispose(): Promise<void> {
    if (this.child.exitCode === null) await this.close();
    rmSync(this.home, { recursive: true, force: true });
  }
}

/** Starts a core and installs it as the page's transport. */
export function installHeadless(options: HeadlessOptions = {}): Headless {
  const core = new Headless(options);
  globalThis.__quarrowTransport = core;
  return core;
}
