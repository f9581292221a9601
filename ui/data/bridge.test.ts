import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { invoke, listen, selectTables, webviewTransport } from "./bridge";
import { installHeadless, type Headless } from "../test-support/headless";

describe("bridge through quarrow-headless", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless({ args: ["/sets/a.VRNO", "notes.txt", "/sets/b.dedudozi"] });
  });
  afterAll(() => core.dispose());

  it("hands over the command line's set files once", async () => {
    expect(await invoke("take_opened_files")).toEqual(["/sets/a.VRNO", "/sets/b.dedudozi"]);
    expect(await invoke("take_opened_files")).toEqual([]);
  });

  it("rejects with the plain error text", async () => {
    await expect(invoke("take_opened_fileS")).rejects.toBe("Command take_opened_fileS not found");
    await expect(invoke("dialog|message", { message: "x" })).rejects.toBe("Command dialog|message not allowed by ACL");
  });

  it("delivers open-set-files from a later launch, resolved against its folder", async () => {
    const got: unknown[] = [];
    const stop = await listen("open-set-files", (p) => got.push(p));
    await invoke("headless|second_launch", { args: ["quarrow-app", "b.vrno", "x.txt"], cwd: "/home/learner/sets" });
    await invoke("headless|second_launch", { args: ["quarrow-app"], cwd: "/" });
    stop();
    expect(got).toEqual([["/home/learner/sets/b.vrno"]]);
  });
});

describe("the window's transport", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("decodes the core's reply texts, a select's row table into row objects", async () => {
    const sent: unknown[] = [];
    const answers = [
      '{"table":[{"columns":["id","title"],"rows":[[1,"a"],[2,null]]},{"columns":["n"],"rows":[[3]]}],"pieces":0}',
      '{"table":[],"pieces":0}',
      '{"ok":{"z":1}}',
      '{"err":"Command x not found"}',
    ];
    vi.stubGlobal("window", {
      webkit: { messageHandlers: { quarrow: { postMessage: async (m: string) => (sent.push(JSON.parse(m)), answers.shift()) } } },
    });
    expect(await webviewTransport.invoke("sql|select", { db: "sqlite:vrno.db", query: "q", values: [] })).toEqual([
      { id: 1, title: "a" },
      { id: 2, title: null },
      { n: 3 },
    ]);
    expect(await webviewTransport.invoke("sql|select", { db: "sqlite:vrno.db", query: "q", values: [] })).toEqual([]);
    expect(await webviewTransport.invoke("other")).toEqual({ z: 1 });
    await expect(webviewTransport.invoke("x")).rejects.toThrow("Command x not found");
    expect(sent[0]).toMatchObject({ cmd: "sql|select", rows: expect.any(Number) });
    expect(sent[2]).toEqual({ cmd: "other", args: {} });
  });

  it("puts a select's pieces sent ahead before the reply's rows, also when the reply comes first", async () => {
    const piece = (call: number, ids: number[]) => ({ call, table: [{ columns: ["id"], rows: ids.map((id) => [id]) }] });
    const postMessage = vi.fn(async (text: string) => {
      const m = JSON.parse(text) as { rows: number };
      window.__quarrowRows!(piece(m.rows, [1, 2]));
      window.__quarrowRows!(piece(m.rows + 1000, [99])); // another call's piece is not taken
      window.__quarrowRows!(piece(m.rows, [3]));
      return '{"table":[{"columns":["id"],"rows":[[4]]}],"pieces":2}';
    });
    const late = vi.fn(async (text: string) => {
      const m = JSON.parse(text) as { rows: number };
      setTimeout(() => window.__quarrowRows!(piece(m.rows, [1])), 20);
      return '{"table":[{"columns":["id"],"rows":[[2]]}],"pieces":1}';
    });
    const page = { webkit: { messageHandlers: { quarrow: { postMessage } } }, __quarrowRows: undefined as unknown };
    vi.stubGlobal("window", page);
    // The bridge installs its piece handler on the window it finds when loaded.
    vi.resetModules();
    const { webviewTransport: transport } = await import("./bridge");
    const select = { db: "sqlite:vrno.db", query: "q", values: [] };
    expect(await transport.invoke("sql|select", select)).toEqual([{ id: 1 }, { id: 2 }, { id: 3 }, { id: 4 }]);
    page.webkit.messageHandlers.quarrow.postMessage = late;
    expect(await transport.invoke("sql|select", select)).toEqual([{ id: 1 }, { id: 2 }]);
  });

  it("hands a select's tables on in order as value arrays, and fails the call when taking one fails", async () => {
    const table = (ids: number[]) => [{ columns: ["id", "n"], rows: ids.map((id) => [id, id * 10]) }];
    const postMessage = vi.fn(async (text: string) => {
      const m = JSON.parse(text) as { rows: number };
      // The core runs each piece as a script of its own: what it throws is lost there.
      for (const ids of [[1, 2], [3]]) {
        try {
          window.__quarrowRows!({ call: m.rows, table: table(ids) });
        } catch {
          // lost
        }
      }
      return JSON.stringify({ table: table([4]), pieces: 2 });
    });
    vi.stubGlobal("window", { webkit: { messageHandlers: { quarrow: { postMessage } } }, __quarrowRows: undefined });
    vi.stubGlobal("__quarrowTransport", undefined); // the window's own transport
    vi.resetModules();
    const bridge = await import("./bridge");
    const select = { db: "sqlite:vrno.db", query: "q", values: [] };
    const taken: unknown[] = [];
    await bridge.selectTables(select, (columns, rows) => taken.push({ columns, rows }));
    expect(taken).toEqual([
      { columns: ["id", "n"], rows: [[1, 10], [2, 20]] },
      { columns: ["id", "n"], rows: [[3, 30]] },
      { columns: ["id", "n"], rows: [[4, 40]] },
    ]);
    let calls = 0;
    await expect(
      bridge.selectTables(select, () => {
        if (++calls === 1) throw new Error("no room");
      }),
    ).rejects.toBe("no room");
    expect(calls).toBe(1); // nothing more is handed on after a failure
  });
});

describe("selectTables through quarrow-headless", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless();
  });
  afterAll(() => core.dispose());

  it("hands the rows on as one table, columns in the query's order", async () => {
    const db = await invoke<string>("sql|load", { db: "sqlite:vrno.db" });
    const taken: unknown[] = [];
    await selectTables({ db, query: "SELECT 2 AS b, 'x' AS a UNION ALL SELECT 3, NULL", values: [] }, (columns, rows) =>
      taken.push({ columns, rows }),
    );
    expect(taken).toEqual([{ columns: ["b", "a"], rows: [[2, "x"], [3, null]] }]);
    await selectTables({ db, query: "SELECT 1 WHERE 0", values: [] }, () => taken.push("called"));
    expect(taken).toHaveLength(1);
  });
});
