// The page's bridge to the native core: named commands and events.
// In the window the calls go through the web view's message handler (JSON)
// or a POST to the app scheme (raw bytes); tests install their own transport.

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface Transport {
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  /** `sql|select` with the rows handed on as they arrive; a transport without it returns them whole. */
  selectTables?(args: Record<string, unknown>, consume: RowTableConsumer): Promise<void>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  // eslint-disable-next-line no-var
  var __quarrowTransport: Transport | undefined;
  interface Window {
    webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): Promise<unknown> }> };
    __quarrowEvent?: (event: string, payload: unknown) => void;
    __quarrowRows?: (piece: { call: number; table: { columns: string[]; rows: unknown[][] }[] }) => void;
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

/** The bytes as an ArrayBuffer of their own; copied only when they are part of a larger one. */
function wholeBuffer(bytes: Uint8Array): ArrayBuffer {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength && bytes.buffer instanceof ArrayBuffer;
  return whole ? (bytes.buffer as ArrayBuffer) : (bytes.slice().buffer as ArrayBuffer);
}

async function invokeOverScheme(cmd: string, args: InvokeArgs | undefined): Promise<unknown> {
  let body: ArrayBuffer | string;
  let contentType: string;
  if (isBytes(args)) {
    // An ArrayBuffer body, never a Blob: Blob bodies crash the scheme handler.
    body = args instanceof Uint8Array ? wholeBuffer(args) : args;
    contentType = "application/octet-stream";
  } else {
    body = JSON.stringify(args ?? {});
    contentType = "application/json";
  }
  // The core does not learn a body's length from the web view; told it, it
  // takes a large body in one piece of memory instead of growing one.
  const length = typeof body === "string" ? null : body.byteLength;
  const response = await fetch(`app://localhost/__invoke/${encodeURIComponent(cmd)}`, {
    method: "POST",
    headers: length === null ? { "content-type": contentType } : { "content-type": contentType, "x-quarrow-length": String(length) },
    body,
  });
  const kind = response.headers.get("x-quarrow-reply");
  if (kind === "bytes") return await response.arrayBuffer();
  const text = await response.text();
  if (kind === "error") throw new Error(text);
  return JSON.parse(text);
}

type RowTable = { columns: string[]; rows: unknown[][] }[];
type Row = Record<string, unknown>;
type ScriptReply = { ok?: unknown; err?: string; table?: RowTable; pieces?: number };

/**
 * Takes a select's rows as the core sends them: value arrays under their
 * column names, one table at a time, in order.
 */
export type RowTableConsumer = (columns: readonly string[], rows: readonly (readonly unknown[])[]) => void;

/** A select's rows as the core sends them to the window (value arrays under
 * column names, per statement) turned back into row objects. */
export function rowsFromTable(table: RowTable | undefined, rows: Row[] = []): Row[] {
  for (const { columns, rows: values } of table ?? []) {
    for (const value of values) {
      const row: Row = {};
      for (let i = 0; i < columns.length; i++) row[columns[i]] = value[i];
      rows.push(row);
    }
  }
  return rows;
}

// A large select's rows arrive in pieces while the core is still reading
// them, each through window.__quarrowRows, and the reply brings the rest and
// the count of pieces; the page hands each piece on as it comes.
interface RowsInFlight {
  take(table: RowTable): void;
  piecesTaken: number;
  onPiece?: () => void;
  /** What the first piece that could not be taken threw; the call fails with it. */
  failure?: unknown;
}
const rowsInFlight = new Map<number, RowsInFlight>();
// Numbers start anywhere, so that a piece meant for a page that was reloaded
// meanwhile is not taken by a call of the new one.
let lastRowsCall = Math.floor(Math.random() * 2 ** 40);
const lostPiecesMs = 10_000;

function takeRowPiece(piece: { call: number; table: RowTable }): void {
  const call = rowsInFlight.get(piece.call);
  if (!call) return;
  try {
    if (call.failure === undefined) call.take(piece.table);
  } catch (e) {
    call.failure = e;
  }
  call.piecesTaken++;
  call.onPiece?.();
}

if (typeof window !== "undefined") window.__quarrowRows = takeRowPiece;

/** Hands on the reply's own rows once every piece sent ahead of it is taken. */
async function finishRows(call: RowsInFlight, reply: ScriptReply): Promise<void> {
  const expected = reply.pieces ?? 0;
  if (call.piecesTaken < expected) {
    // Pieces are sent before the reply, so this wait is only a safeguard.
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("rows of the query were lost on the way")), lostPiecesMs);
      call.onPiece = () => {
        if (call.piecesTaken < expected) return;
        clearTimeout(timer);
        resolve();
      };
    });
  }
  if (call.failure !== undefined) throw call.failure;
  call.take(reply.table ?? []);
}

type MessageHandler = { postMessage(message: unknown): Promise<unknown> };

function parseScriptReply(answer: unknown): ScriptReply {
  const reply = (typeof answer === "string" ? JSON.parse(answer) : answer) as ScriptReply;
  if (reply && typeof reply === "object" && "err" in reply) throw new Error(String(reply.err));
  return reply;
}

/** A select: the core answers with {table, pieces} after sending the pieces. */
async function selectOverHandler(handler: MessageHandler, args: InvokeArgs, take: (table: RowTable) => void): Promise<void> {
  const rowsCall = ++lastRowsCall;
  const inFlight: RowsInFlight = { take, piecesTaken: 0 };
  rowsInFlight.set(rowsCall, inFlight);
  try {
    const reply = parseScriptReply(await handler.postMessage(JSON.stringify({ cmd: "sql|select", args, rows: rowsCall })));
    await finishRows(inFlight, reply);
  } finally {
    rowsInFlight.delete(rowsCall);
  }
}

function messageHandler(): MessageHandler {
  const handler = window.webkit?.messageHandlers?.quarrow;
  if (!handler) throw new Error("the native core is not reachable");
  return handler;
}

/** The window's own transport: the web view's message handler and the app scheme. */
export const webviewTransport: Transport = {
  async invoke(cmd, args) {
    if (isBytes(args) || rawReplyCommands.has(cmd)) return invokeOverScheme(cmd, args);
    const handler = messageHandler();
    if (cmd === "sql|select") {
      const rows: Row[] = [];
      await selectOverHandler(handler, args ?? {}, (table) => rowsFromTable(table, rows));
      return rows;
    }
    // The core answers with the JSON text of {ok} or {err}.
    const answer = await handler.postMessage(JSON.stringify({ cmd, args: args ?? {} }));
    const reply = parseScriptReply(answer);
    return reply?.ok ?? null;
  },
  async selectTables(args, consume) {
    await selectOverHandler(messageHandler(), args, (table) => {
      for (const { columns, rows } of table) consume(columns, rows);
    });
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

/** Row objects as one table of value arrays, the columns in the objects' key order. */
function tableOfRows(rows: readonly Row[]): RowTable {
  if (rows.length === 0) return [];
  const columns = Object.keys(rows[0]);
  return [{ columns, rows: rows.map((row) => columns.map((column) => row[column])) }];
}

/**
 * `sql|select` whose rows go to `consume` as value arrays, piece by piece
 * while the core is still reading them: for results too large to hold twice.
 */
export async function selectTables(args: Record<string, unknown>, consume: RowTableConsumer): Promise<void> {
  const active = transport();
  try {
    if (active.selectTables) {
      await active.selectTables(args, consume);
      return;
    }
    for (const { columns, rows } of tableOfRows((await active.invoke("sql|select", args)) as Row[])) consume(columns, rows);
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
}
