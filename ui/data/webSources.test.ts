// Page fetching and PDF text through the real core and a loopback web server.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { Headless } from "../test-support/headless";
import { pdfWithText } from "../test-support/pdfFile";
import { extractPdfBytes, fetchPage } from "./webSources";

let core: Headless;
let server: Server;
let base = "";
const calls: { cmd: string; args: unknown }[] = [];
const saved = globalThis.__quarrowTransport;

beforeAll(async () => {
  server = createServer((request, response) => {
    if (request.url === "/notice") {
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      response.end("<p>시험 공지</p>");
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

beforeEach(() => {
  core = new Headless();
  calls.length = 0;
  globalThis.__quarrowTransport = {
    invoke: (cmd, args) => {
      calls.push({ cmd, args });
      return core.invoke(cmd, args);
    },
    listen: (event, handler) => core.listen(event, handler),
  };
});

afterEach(async () => {
  globalThis.__quarrowTransport = saved;
  await core.dispose();
});

describe("extractPdfBytes", () => {
  it("sends the file as raw bytes and gets its text", async () => {
    const pdf = pdfWithText("Official reference");
    const text = await extractPdfBytes(pdf);
    expect(text).toContain("Official reference");
    expect(calls[0].args).toBeInstanceOf(Uint8Array);
    expect(await extractPdfBytes(pdf.slice().buffer)).toBe(text);
  });

  it("rejects with the core's text for a file that is no PDF", async () => {
    await expect(extractPdfBytes(new TextEncoder().encode("plain words"))).rejects.toMatch(/^PDF 텍스트 추출 실패: ./);
  });
});

describe("fetchPage", () => {
  it("gives the kind and the decoded text", async () => {
    expect(await fetchPage(`${base}/notice`)).toEqual({ kind: "html", text: "<p>시험 공지</p>" });
  });

  it("rejects with the core's texts", async () => {
    await expect(fetchPage(`${base}/missing`)).rejects.toBe("HTTP 404 응답");
    await expect(fetchPage("ftp://127.0.0.1/x")).rejects.toBe("http/https 주소만 읽을 수 있습니다.");
  });
});
