// Checks of the window's page bridge that only the real web view can run; the
// GUI smoke test reads them. Each figure is 1 when the check held, 0 when not.
// The suite waits (up to 20 s) for an "open-set-files" event, which the smoke
// test causes by starting the program a second time with a set file. The
// smoke test starts this run itself with the relative path "first.vrno".
import { invoke, listen } from "../data/bridge";
import { fitFontListsToSystem } from "../shell/fontLists";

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

// A select large enough to reach the page in several pieces ahead of its
// reply: every row, in order, under the right names; then one whose last
// statement fails after pieces were sent, which must answer the error alone.
async function largeSelect(): Promise<{ whole: boolean; error: string }> {
  const db = "sqlite:vrno.db";
  const rows = 6000;
  const series = `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${rows})`;
  await invoke("sql|load", { db });
  const got = await invoke<{ id: number; body: string }[]>("sql|select", {
    db,
    query: `${series} SELECT i AS id, printf('%080d', i) AS body FROM n; SELECT 'end' AS last`,
    values: [],
  });
  const whole =
    got.length === rows + 1 &&
    got.slice(0, rows).every((row, i) => row.id === i + 1 && row.body === String(i + 1).padStart(80, "0")) &&
    (got[rows] as unknown as { last: string }).last === "end";
  const error = await rejection(
    invoke("sql|select", { db, query: `${series} SELECT i, printf('%080d', i) FROM n; SELECT no_such_function()`, values: [] }),
  );
  return { whole, error };
}

// The window hands the page its font families before any script runs; the
// interface lists on the root then keep an installed family and the generic
// ones and leave out a family no system has.
function fontListsFitted(): { listed: boolean; fitted: boolean } {
  const installed = globalThis.quarrowInstalledFonts;
  const listed = Array.isArray(installed) && installed.length > 0 && installed.every((f) => typeof f === "string");
  if (!listed) return { listed, fitted: false };
  const style = document.createElement("style");
  style.textContent = `:root { --font-ui: "No Such Family Q", "${installed[0]}", system-ui, sans-serif; }`;
  document.head.append(style);
  const root = document.documentElement;
  fitFontListsToSystem(root);
  const fitted = root.style.getPropertyValue("--font-ui").trim() === `"${installed[0]}", system-ui, sans-serif`;
  style.remove();
  fitFontListsToSystem(root);
  return { listed, fitted: fitted && root.style.getPropertyValue("--font-ui") === "" };
}

export async function run(): Promise<Record<string, number>> {
  const fonts = fontListsFitted();
  const events: unknown[] = [];
  const stop = await listen("open-set-files", (payload) => events.push(payload));
  console.log("BENCH window listening");

  const origin = location.origin;
  location.assign("https://example.com/");
  const popup = window.open("https://example.com/", "_blank");
  await sleep(500);

  const page = await fetch("/index.html");
  const missing = await fetch("/no-such-file.js");
  const files = await invoke<string[]>("take_opened_files");
  const firstRead = await rejection(invoke("package_read", { path: files[0] ?? "" }));
  const acl = await rejection(invoke("dialog|message", { message: "x" }));
  const overScheme = await rejection(invoke("no_such_command", new Uint8Array([1, 2, 3])));
  const badArgs = await rejection(invoke("webview|set_webview_zoom", {}));

  const bigSelect = await largeSelect();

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
    first_launch_path_resolved: flag(
      files.length === 1 && files[0].startsWith("/") && files[0].endsWith("/sets/first.vrno") && !firstRead.includes("absolute path"),
    ),
    acl_refusal_text: flag(acl === "Command dialog|message not allowed by ACL"),
    raw_body_error_text: flag(overScheme === "Command no_such_command not found"),
    invalid_args_text: flag(badArgs.startsWith("invalid args `value` for command `set_webview_zoom`")),
    large_select_whole_and_in_order: flag(bigSelect.whole),
    select_error_after_pieces: flag(bigSelect.error === "no such function: no_such_function"),
    font_families_listed: flag(fonts.listed),
    font_lists_fitted: flag(fonts.fitted),
    later_launch_event: flag(paths.length === 1 && paths[0].endsWith("/sets/b.vrno") && paths[0].startsWith("/")),
  };
}
