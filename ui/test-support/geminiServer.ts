// A loopback server in place of the Gemini API: it records every request and
// answers with the reply the test set last.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

export interface GeminiRequest {
  method: string;
  url: string;
  key: string | undefined;
  body: unknown;
  at: number;
}

export class GeminiServer {
  readonly requests: GeminiRequest[] = [];
  reply: { status: number; body: unknown } = { status: 200, body: {} };
  private constructor(
    private readonly server: Server,
    readonly base: string,
  ) {}

  static async start(): Promise<GeminiServer> {
    const server = createServer();
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
    const { port } = server.address() as AddressInfo;
    const gemini = new GeminiServer(server, `http://127.0.0.1:${port}`);
    server.on("request", (req, res) => {
      const at = performance.now();
      const chunks: Buffer[] = [];
      req.on("data", (c: Buffer) => chunks.push(c));
      req.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        let body: unknown = text;
        try {
          body = JSON.parse(text);
        } catch {
          // Kept as text.
        }
        const key = req.headers["x-goog-api-key"];
        gemini.requests.push({ method: req.method ?? "", url: req.url ?? "", key: typeof key === "string" ? key : undefined, body, at });
        res.writeHead(gemini.reply.status, { "content-type": "application/json" });
        res.end(JSON.stringify(gemini.reply.body));
      });
    });
    return gemini;
  }

  /** A generateContent reply whose one text part is `text`. */
  answer(text: string): void {
    this.reply = { status: 200, body: { candidates: [{ content: { parts: [{ text }] } }], usageMetadata: { promptTokenCount: 10, candidatesTokenCount: 5 } } };
  }

  close(): Promise<void> {
    return new Promise((r) => this.server.close(() => r()));
  }
}

/** The inline audio of a recorded generateContent request, decoded. */
export function inlineAudio(body: unknown): { mime: string; bytes: Buffer } {
  const part = (body as { contents: { parts: { inline_data?: { mime_type: string; data: string } }[] }[] }).contents[0].parts[0];
  return { mime: part.inline_data!.mime_type, bytes: Buffer.from(part.inline_data!.data, "base64") };
}
