// Set-file import speed: a file of 50 sets with 40 questions each (two
// passages of 20), written with package_write, read and stored up to
// importSetFile's result. Every round uses new set texts, so every set is
// stored; the stored sets are removed after each round.
import { deleteSet } from "../data/sets";
import { invoke } from "../data/bridge";
import { importSetFile, readSetFile } from "../sets/importSetFile";

const setCount = 50;
const passagesPerSet = 2;
const questionsPerPassage = 20;
const rounds = 3;
/** Replaced on every round; /tmp exists wherever the window runs. */
const benchFile = "/tmp/quarrow-import-bench.vrno";

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const options = ["A", "B", "C", "D"].map((key) => ({ key, text: `Choice ${key} with a few more words in it.` }));

function benchSet(round: string, index: number): Record<string, unknown> {
  let number = 1;
  const passages = Array.from({ length: passagesPerSet }, (_, p) => ({
    title: `Passage ${p + 1}`,
    body: Array.from({ length: 5 }, (_, i) => `Paragraph ${i + 1} of set ${index} in round ${round}, long enough to be a real paragraph of text.`).join("\n\n"),
    groups: [
      {
        type: "mcq",
        instructions: "Choose the best answer.",
        questions: Array.from({ length: questionsPerPassage }, () => ({
          number: number++,
          prompt: `Question ${number - 1}: what does the passage say?`,
          options,
          answer: "B",
        })),
      },
    ],
  }));
  return { title: `Import bench ${round} #${index + 1}`, kind: "reading", passages };
}

async function writeBenchFile(round: string): Promise<number> {
  const tests = Array.from({ length: setCount }, (_, i) => JSON.stringify(benchSet(round, i)));
  const manifest = { format: 5, title: `Import bench ${round}`, origin: "shared" };
  return invoke<number>("package_write", { req: { dest: benchFile, manifest, tests, media: [] } });
}

async function timed<T>(task: () => Promise<T>): Promise<[T, number]> {
  const start = performance.now();
  const result = await task();
  return [result, performance.now() - start];
}

export async function run(): Promise<Record<string, number>> {
  const readTimes: number[] = [];
  const importTimes: number[] = [];
  const totalTimes: number[] = [];
  const reimportTimes: number[] = [];
  let fileBytes = 0;
  for (let r = 0; r < rounds; r++) {
    fileBytes = await writeBenchFile(`${Date.now()}-${r}`);
    const start = performance.now();
    const [opened, readMs] = await timed(() => readSetFile(benchFile));
    const [result, importMs] = await timed(() => importSetFile(opened));
    totalTimes.push(performance.now() - start);
    readTimes.push(readMs);
    importTimes.push(importMs);
    try {
      if (result.reused !== 0 || result.testIds.length !== setCount) throw new Error("bench sets were not all new");
      const [again, reimportMs] = await timed(async () => importSetFile(await readSetFile(benchFile)));
      if (again.reused !== setCount) throw new Error("bench sets were not all reused");
      reimportTimes.push(reimportMs);
    } finally {
      for (const id of result.testIds) await deleteSet(id);
    }
  }
  return {
    sets: setCount,
    questionsPerSet: passagesPerSet * questionsPerPassage,
    fileBytes,
    readSetFileMs: median(readTimes),
    importSetFileMs: median(importTimes),
    readAndImportMs: median(totalTimes),
    reimportAllKnownMs: median(reimportTimes),
  };
}
