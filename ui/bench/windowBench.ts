// Checks of the window's page bridge that only the real web view can run; the
// GUI smoke test reads them. Each figure is 1 when the check held, 0 when not.
// The suite waits (up to 20 s) for an "open-set-files" event, which the smoke
// test causes by starting the program a second time with a set file.
import { invoke, listen } from "../shell/bridge";

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const flag = (ok: boolean) => (ok ? 1 : 0);

async function rejection(task: Promise<unknown>): Promise<string> {
  try {
    await task;
    return "";
  } catch (e) {
    return String(e);
  }
}

export async function run(): Promise<Record<string, number>> {
  const events: unknown[] = [];
  const stop = await listen("open-set-files", (payload) => events.push(payload));
  console.log("BENCH window listening");

  const origin = location.origin;
  location.assign("https://example.com/");
  const popup = window.open("https://example.com/", "_blank");
  await sleep(500);

  const page = await fetch("/index.html");
  const missing = await fetch("/no-such-file.js");
  const files = await invoke("take_opened_files");
  const acl = await rejection(invoke("dialog|message", { message: "x" }));
  const overScheme = await rejection(invoke("no_such_command", new Uint8Array([1, 2, 3])));
  const badArgs = await rejection(invoke("webview|set_webview_zoom", {}));

  for (let i = 0; i < 200 && events.length === 0; i++) await sleep(100);
  stop();
  const paths = (events[0] as string[] | undefined) ?? [];

  return {
    navigation_refused: flag(location.origin === origin && origin === "app://localhost"),
    popup_refused: flag(popup === null),
    page_file_has_policy: flag(page.ok && (page.headers.get("content-security-policy") ?? "").includes("script-src 'self'")),
    page_file_is_html: flag((page.headers.get("content-type") ?? "").startsWith("text/html")),
    unknown_file_404: flag(missing.status === 404),
    json_command: flag(Array.isArray(files)),
    acl_refusal_text: flag(acl === "Command dialog|message not allowed by ACL"),
    raw_body_error_text: flag(overScheme === "Command no_such_command not found"),
    invalid_args_text: flag(badArgs.startsWith("invalid args `value` for command `set_webview_zoom`")),
    later_launch_event: flag(paths.length === 1 && paths[0].endsWith("/sets/b.vrno") && paths[0].startsWith("/")),
  };
}
