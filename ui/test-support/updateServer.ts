// An update server on 127.0.0.1 and a signing key made at test time, for the
// page's update tests against quarrow-headless.
import { generateKeyPairSync, sign, type KeyObject } from "node:crypto";
import { mkdtempSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const manifestPath = "/updates/toefl/free/latest.json";
const packagePath = "/pkg/quarrow-app";

export interface UpdateServer {
  origin: string;
  /** The environment that points quarrow-headless at this server, its key and `target`. */
  env: Record<string, string>;
  /** The program file the core replaces; it starts as "old program". */
  target: string;
  package: Buffer;
  close(): Promise<void>;
}

export interface UpdateServerOptions {
  version?: string;
  packageSize?: number;
  /** Leave the package's length unannounced (chunked reply). */
  noLength?: boolean;
  /** Sign another file than the one served. */
  badSignature?: boolean;
  /** Send the package in pieces with this many milliseconds between them. */
  pieceDelayMs?: number;
}

function keySetting(publicKey: KeyObject): string {
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x as string, "base64url");
  const file = `untrusted comment: quarrow update key 5A1C0F3E\n${raw.toString("base64")}\n`;
  return Buffer.from(file).toString("base64");
}

export async function startUpdateServer(options: UpdateServerOptions = {}): Promise<UpdateServer> {
  const version = options.version ?? "0.5.0";
  const size = options.packageSize ?? 256 * 1024;
  const pkg = Buffer.alloc(size, 0);
  for (let i = 0; i < size; i++) pkg[i] = (i * 131 + 7) % 251;
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const signed = options.badSignature ? Buffer.concat([pkg, Buffer.from("x")]) : pkg;
  const signature = sign(null, Buffer.concat([Buffer.from(`quarrow-app ${version}\n`), signed]), privateKey);
  let origin = "";
  const server: Server = createServer(async (req, res) => {
    if (req.url === manifestPath) {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ version, url: origin + packagePath, signature: signature.toString("base64") }));
    } else if (req.url === packagePath) {
      res.writeHead(200, options.noLength ? {} : { "content-length": String(pkg.length) });
      const pieces = 8;
      for (let i = 0; i < pieces; i++) {
        res.write(pkg.subarray((i * pkg.length) / pieces, ((i + 1) * pkg.length) / pieces));
        if (options.pieceDelayMs) await new Promise((r) => setTimeout(r, options.pieceDelayMs));
      }
      res.end();
    } else res.writeHead(404).end();
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const target = join(mkdtempSync(join(tmpdir(), "quarrow-update-")), "quarrow-app");
  writeFileSync(target, "old program\n", { mode: 0o755 });
  return {
    origin,
    env: { QUARROW_UPDATE_SERVER: origin, QUARROW_UPDATE_PUBKEY: keySetting(publicKey), QUARROW_UPDATE_TARGET: target },
    target,
    package: pkg,
    close: () => new Promise((r) => server.close(() => r())),
  };
}
