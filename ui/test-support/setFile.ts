// Set files made by tests: a plain zip writer (deflated or stored entries,
// dated 1980-01-01 like the program's own) and the practice sets to put in them.
import { createHash } from "node:crypto";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { constants, crc32, deflateRawSync } from "node:zlib";

/** That many zero bytes, deflated without ever holding them all. */
export interface Zeros {
  zeros: number;
}

export interface ZipEntry {
  name: string;
  data: string | Uint8Array | Zeros;
  /** Deflate unless told; audio is stored. Zeros are always deflated. */
  method?: "deflate" | "store";
}

interface EncodedEntry {
  body: Buffer;
  crc: number;
  size: number;
  stored: boolean;
}

const zeroBlock = Buffer.alloc(1 << 20);

/**
 * A mebibyte of zeros deflated and closed by a full flush stands alone (byte
 * aligned, no reference to what came before), so copies of it follow each
 * other; the rest goes last, in the stream's final block.
 */
function deflatedZeros(size: number): EncodedEntry {
  const block = deflateRawSync(zeroBlock, { finishFlush: constants.Z_FULL_FLUSH });
  const rest = zeroBlock.subarray(0, size % zeroBlock.length);
  const blocks = Math.floor(size / zeroBlock.length);
  let crc = 0;
  for (let i = 0; i < blocks; i++) crc = crc32(zeroBlock, crc);
  const body = Buffer.concat([...Array<Buffer>(blocks).fill(block), deflateRawSync(rest)]);
  return { body, crc: crc32(rest, crc), size, stored: false };
}

function encodeEntry(entry: ZipEntry): EncodedEntry {
  if (typeof entry.data === "object" && "zeros" in entry.data) return deflatedZeros(entry.data.zeros);
  const data = typeof entry.data === "string" ? Buffer.from(entry.data, "utf8") : Buffer.from(entry.data);
  const stored = entry.method === "store";
  return { body: stored ? data : deflateRawSync(data), crc: crc32(data), size: data.length, stored };
}

const dosTime = 0;
const dosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01
const utf8NameFlag = 0x0800;

/** A zip archive of the entries, in the order given. */
export function zipBytes(entries: readonly ZipEntry[]): Buffer {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name, "utf8");
    const { body, crc, size, stored } = encodeEntry(entry);

    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(utf8NameFlag, 6);
    local.writeUInt16LE(stored ? 0 : 8, 8);
    local.writeUInt16LE(dosTime, 10);
    local.writeUInt16LE(dosDate, 12);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(body.length, 18);
    local.writeUInt32LE(size, 22);
    local.writeUInt16LE(name.length, 26);
    local.writeUInt16LE(0, 28);
    locals.push(local, name, body);

    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(utf8NameFlag, 8);
    central.writeUInt16LE(stored ? 0 : 8, 10);
    central.writeUInt16LE(dosTime, 12);
    central.writeUInt16LE(dosDate, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(body.length, 20);
    central.writeUInt32LE(size, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, name);

    offset += local.length + name.length + body.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

/** The archived audio name of some bytes ("aud-", 32 hex digits of the SHA-256, the extension). */
export function archivedName(bytes: Uint8Array, extension: string): string {
  return `aud-${createHash("sha256").update(bytes).digest("hex").slice(0, 32)}.${extension}`;
}

export interface SetFileSpec {
  /** The manifest object; {format: 1} when not given. */
  manifest?: unknown;
  /** Practice sets as objects, or raw entry texts. */
  tests: readonly unknown[];
  /** Audio files with their extension, stored under their archived names. */
  media?: readonly { bytes: Uint8Array; extension: string }[];
}

/** The entries of a set file as the program writes them: manifest, tests/1.json …, media. */
export function setFileEntries(spec: SetFileSpec): ZipEntry[] {
  return [
    { name: "manifest.json", data: JSON.stringify(spec.manifest ?? { format: 1 }, null, 2) },
    ...spec.tests.map((test, i) => ({
      name: `tests/${i + 1}.json`,
      data: typeof test === "string" ? test : JSON.stringify(test),
    })),
    ...(spec.media ?? []).map(({ bytes, extension }) => ({
      name: `media/${archivedName(bytes, extension)}`,
      data: bytes,
      method: "store" as const,
    })),
  ];
}

/** A folder for one test's set files. */
export function setFileFolder(): string {
  return mkdtempSync(join(tmpdir(), "quarrow-setfile-"));
}

/** Writes a set file and returns its path. */
export function writeSetFile(folder: string, fileName: string, spec: SetFileSpec): string {
  const path = join(folder, fileName);
  writeFileSync(path, zipBytes(setFileEntries(spec)));
  return path;
}

const options = ["A", "B", "C", "D"].map((key) => ({ key, text: `Option ${key}` }));

/** A Reading or Listening set of one passage with `questions` multiple-choice questions. */
export function questionSet(
  title: string,
  kind: "reading" | "listening" = "reading",
  questions = 3,
  passage: Record<string, unknown> = {},
): Record<string, unknown> {
  return {
    title,
    kind,
    passages: [
      {
        title: `${title} passage`,
        body: `The text of ${title}.\n\nA second paragraph.`,
        ...passage,
        groups: [
          {
            type: "mcq",
            questions: Array.from({ length: questions }, (_, i) => ({
              number: i + 1,
              prompt: `Question ${i + 1} of ${title}?`,
              options,
              answer: "A",
            })),
          },
        ],
      },
    ],
  };
}

/** A Reading set with exactly five validation errors: five questions of two options each. */
export function fiveErrorSet(title: string): Record<string, unknown> {
  const twoOptions = options.slice(0, 2);
  return {
    title,
    kind: "reading",
    passages: [
      {
        body: `The text of ${title}.`,
        groups: [{ type: "mcq", questions: [1, 2, 3, 4, 5].map((number) => ({ number, options: twoOptions, answer: "A" })) }],
      },
    ],
  };
}

/** A Writing or Speaking set of one task. */
export function taskSet(title: string, kind: "writing" | "speaking"): Record<string, unknown> {
  return { title, kind, passages: [{ title: `${title} task`, body: `Write or speak about ${title}.` }] };
}

/** A mono 16-bit PCM WAV file of silence with a quiet tone, `seconds` long. */
export function wavBytes(seconds: number, sampleRate = 8000): Uint8Array {
  const samples = Math.round(seconds * sampleRate);
  const out = Buffer.alloc(44 + samples * 2);
  out.write("RIFF", 0, "ascii");
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write("WAVE", 8, "ascii");
  out.write("fmt ", 12, "ascii");
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20); // PCM
  out.writeUInt16LE(1, 22); // mono
  out.writeUInt32LE(sampleRate, 24);
  out.writeUInt32LE(sampleRate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36, "ascii");
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) out.writeInt16LE(Math.round(2000 * Math.sin((2 * Math.PI * 440 * i) / sampleRate)), 44 + i * 2);
  return new Uint8Array(out);
}

/**
 * An MP3 file of silence: MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, mono)
 * whose side information and main data are all zero, which decoders play as silence.
 */
export function silentMp3Bytes(seconds: number): Uint8Array {
  const frameBytes = 417; // 144 * 128000 / 44100, no padding
  const frames = Math.ceil((seconds * 44100) / 1152);
  const out = Buffer.alloc(frames * frameBytes);
  for (let i = 0; i < frames; i++) out.set([0xff, 0xfb, 0x90, 0xc4], i * frameBytes);
  return new Uint8Array(out);
}
