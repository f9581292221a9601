// A private session bus with an unlocked keyring, for cores that must store a
// Gemini key: its address goes into the core's environment.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";

// Starts one unlocked keyring daemon, waits until it serves, prints the bus address and stays.
const script = fileURLToPath(new URL("../../tests/standins/private-keyring.sh", import.meta.url));

const loginCollection = "/org/freedesktop/secrets/collection/login";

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
    // The daemon keeps its keyring files under the XDG data folder: left to
    // the shared one of the run, every keyring of it would read one file.
    for (const name of ["XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"]) delete env[name];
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

  /** Locks the login collection, as a keyring is after a log-in that did not unlock it. */
  async lock(): Promise<void> {
    await this.ask("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock", "array:objpath:" + loginCollection);
    if (!(await this.isLocked())) throw new Error("the private keyring did not lock");
  }

  async isLocked(): Promise<boolean> {
    const reply = await this.ask(loginCollection, "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection", "string:Locked");
    return /boolean true/.test(reply);
  }

  /**
   * Records every request to unlock something (which would show the desktop's
   * prompt) from now on; `stop` gives what was recorded.
   */
  async watchUnlocks(): Promise<{ stop: () => Promise<string> }> {
    const rules = [
      "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'",
      "type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'",
    ];
    const monitor = spawn("/usr/bin/dbus-monitor", ["--session", ...rules], {
      env: { ...process.env, ...this.env },
      stdio: ["ignore", "pipe", "ignore"],
    });
    let seen = "";
    monitor.stdout!.on("data", (chunk) => (seen += chunk));
    // It announces itself (the bus's NameAcquired) once it is watching.
    await new Promise<void>((resolve, reject) => {
      monitor.stdout!.once("data", () => resolve());
      monitor.once("exit", () => reject(new Error("dbus-monitor ended")));
    });
    return {
      stop: async () => {
        // A call made just before still reaches the monitor.
        await new Promise((resolve) => setTimeout(resolve, 200));
        monitor.kill();
        return seen.split("\n").filter((line) => /member=(Unlock|Prompt)\b/.test(line)).join("\n");
      },
    };
  }

  private ask(path: string, method: string, ...args: string[]): Promise<string> {
    // The address goes in through the environment: given with --address, this
    // tool's call to lock got no reply from the keyring.
    return new Promise((resolve, reject) =>
      execFile(
        "/usr/bin/dbus-send",
        ["--session", "--print-reply", "--dest=org.freedesktop.secrets", path, method, ...args],
        { env: { ...process.env, ...this.env } },
        (error, stdout) => (error ? reject(error) : resolve(stdout)),
      ),
    );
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
