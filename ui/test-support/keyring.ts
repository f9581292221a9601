// A private session bus with an unlocked keyring, for cores that must store a
// Gemini key: its address goes into the core's environment.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";

// Starts one unlocked keyring daemon, waits until it serves, prints the bus address and stays.
const script = fileURLToPath(new URL("../../tests/standins/private-keyring.sh", import.meta.url));

export class PrivateKeyring {
  private constructor(
    private readonly child: ChildProcess,
    private readonly root: string,
    readonly env: Record<string, string>,
  ) {}

  static async start(): Promise<PrivateKeyring> {
    const root = mkdtempSync(join(tmpdir(), "quarrow-keyring-"));
    const run = join(root, "run");
    mkdirSync(run, { mode: 0o700 });
    const env: NodeJS.ProcessEnv = { ...process.env, HOME: root, XDG_RUNTIME_DIR: run };
    // No display: a keyring prompt that the bus might start fails at once instead of waiting for a click.
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn("/usr/bin/dbus-run-session", ["--", "/bin/sh", script], {
      env,
      stdio: ["ignore", "pipe", "ignore"],
      detached: true,
    });
    const address = await new Promise<string>((resolve, reject) => {
      const lines = createInterface({ input: child.stdout! });
      lines.once("line", (line) => resolve(line.trim()));
      child.once("exit", () => reject(new Error("the private keyring did not start")));
    });
    return new PrivateKeyring(child, root, { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: run });
  }

  stop(): void {
    // The bus, the keyring and the shell share the process group that was started here.
    if (this.child.pid) {
      try {
        process.kill(-this.child.pid, "SIGTERM");
      } catch {
        // Already gone.
      }
    }
    rmSync(this.root, { recursive: true, force: true });
  }
}
