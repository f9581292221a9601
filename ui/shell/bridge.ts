// The page's bridge to the native core: named commands and events.
// In the window the calls go through the web view's message handler (JSON)
// or a POST to the app scheme (raw bytes); tests install their own transport.

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface Transport {
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  // eslint-disable-next-line no-var
  var __quarrowTransport: Transport | undefined;
  interface Window {
    webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): Promise<unknown> }> };
    __quarrowEvent?: (event: string, payload: unknown) => void;
  }
}

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();

/** Delivers an event from the core to the page's listeners. */
export function deliverEvent(event: string, payload: unknown): void {
  for (const handler of handlers.get(event) ?? []) {
    try {
      handler(payload);
    } catch (e) {
      console.warn("event handler failed", event, e);
    }
  }
}

if (typeof window !== "undefined") window.__quarrowEvent = deliverEvent;

// Commands whose reply is raw bytes travel over the app scheme.
const rawReplyCommands = new Set(["read_audio"]);

function isBytes(args: InvokeArgs | undefined): args is Uint8Array | ArrayBuffer {
  return args instanceof Uint8Array || args instanceof ArrayBuffer;
}

async function invokeOverScheme(cmd: string, args: InvokeArgs | undefined): Promise<unknown> {
  let body: ArrayBuffer | string;
  let contentType: string;
  if (isBytes(args)) {
    // An ArrayBuffer body, never a Blob: Blob bodies crash the scheme handler.
    body = args instanceof Uint8Array ? args.slice().buffer : args;
    contentType = "application/octet-stream";
  } else {
    body = JSON.stringify(args ?? {});
    contentType = "application/json";
  }
  const response = await fetch(`app://localhost/__invoke/${encodeURIComponent(cmd)}`, {
    method: "POST",
    headers: { "content-type": contentType },
    body,
  });
  const kind = response.headers.get("x-quarrow-reply");
  if (kind === "bytes") return await response.arrayBuffer();
  const text = await response.text();
  if (kind === "error") throw new Error(text);
  return JSON.parse(text);
}

type RowTable = { columns: string[]; rows: unknown[][] }[];
type ScriptReply = { ok?: unknown; err?: string; table?: RowTable };

/** A select's rows as the core sends them to the window (value arrays under
 * column names, per statement) turned back into row objects. */
export function rowsFromTable(table: RowTable | undefined): Record<string, unknown>[] {
  const rows: Record<string, unknown>[] = [];
  for (const { columns, rows: values } of table ?? []) {
    for (const value of values) {
      const row: Record<string, unknown> = {};
      for (let i = 0; i < columns.length; i++) row[columns[i]] = value[i];
      rows.push(row);
    }
  }
  return rows;
}

/** The window's own transport: the web view's message handler and the app scheme. */
export const webviewTransport: Transport = {
  async invoke(cmd, args) {
    if (isBytes(args) || rawReplyCommands.has(cmd)) return invokeOverScheme(cmd, args);
    const handler = window.webkit?.messageHandlers?.quarrow;
    if (!handler) throw new Error("the native core is not reachable");
    // The core answers with the JSON text of {ok} or {err}.
    const answer = await handler.postMessage({ cmd, args: args ?? {} });
    const reply = (typeof answer === "string" ? JSON.parse(answer) : answer) as ScriptReply;
    if (reply && typeof reply === "object" && "err" in reply) throw new Error(String(reply.err));
    if (reply && typeof reply === "object" && "table" in reply) return rowsFromTable(reply.table);
    return reply?.ok ?? null;
  },
  async listen(event, handler) {
    let set = handlers.get(event);
    if (!set) handlers.set(event, (set = new Set()));
    set.add(handler);
    return () => {
      set!.delete(handler);
    };
  },
};

function transport(): Transport {
  return globalThis.__quarrowTransport ?? webviewTransport;
}

/** Calls a native command; the promise rejects with the plain error text. */
export async function invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
  try {
    return (await transport().invoke(cmd, args)) as T;
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
}

/** Listens for an event from the core; resolves to the function that stops listening. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return transport().listen(event, handler as Handler);
}
