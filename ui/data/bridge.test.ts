import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { invoke, listen, webviewTransport } from "./bridge";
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
});
