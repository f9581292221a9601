// Page fetching and PDF text through the real core and a loopback web server.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { Headless } from "../test-support/headless";
import { extractPdfBytes, fetchPage } from "./webSources";

let core: Headless;
let server: Server;
let base = "";
const calls: { cmd: string; args: unknown }[] = [];
const saved = globalThis.__quarrowTransport;

/** A one-page PDF showing `text`, with a correct cross-reference table. */
function pdfWithText(text: string): Uint8Array {
  const stream = `BT /F1 12 Tf 72 720 Td (${text}) Tj ET`;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
  ];
  let pdf = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(pdf.length);
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) pdf += `${String(offset).padStart(10, "0")} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new TextEncoder().encode(pdf);
}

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
