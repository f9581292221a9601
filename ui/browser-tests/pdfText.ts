// Reads a PDF back as text: pdftotext (poppler-utils) when installed, else a
// tiny reader over the poppler-cpp library that the core links anyway,
// compiled once per machine into the temporary folder.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const readerSource = `
#include <poppler-document.h>
#include <poppler-page.h>
#include <iostream>
#include <memory>
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(argv[1]));
  if (!doc) { std::cerr << "cannot open " << argv[1] << "\\n"; return 1; }
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    auto bytes = page->text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cout << "\\f";
  }
  return 0;
}
`;

function onPath(program: string): boolean {
  return spawnSync("sh", ["-c", `command -v ${program}`]).status === 0;
}

function popplerReader(): string {
  const dir = join(tmpdir(), "quarrow-pdf-text");
  const binary = join(dir, "pdf-text-v2");
  if (existsSync(binary)) return binary;
  mkdirSync(dir, { recursive: true });
  const source = join(dir, "pdf-text-v2.cpp");
  writeFileSync(source, readerSource);
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "poppler-cpp"]).toString().trim().split(/\s+/);
  const part = `${binary}.${process.pid}`;
  execFileSync("g++", ["-std=c++17", "-O1", "-o", part, source, ...flags]);
  execFileSync("mv", ["-f", part, binary]);
  return binary;
}

/** The text of every page of a PDF file, pages separated by form feeds. */
export function pdfText(file: string): string {
  if (onPath("pdftotext")) return execFileSync("pdftotext", ["-raw", file, "-"]).toString();
  return execFileSync(popplerReader(), [file]).toString();
}

/** The pages of a PDF file as texts. */
export function pdfPages(file: string): string[] {
  const pages = pdfText(file).split("\f");
  if (pages.at(-1)?.trim() === "") pages.pop();
  return pages;
}
