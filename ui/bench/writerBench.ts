// Set-writer measures in the web view: the format measures of one full
// reading router module as the pipeline runs them after every draft, and the
// measures of a saved three-module listening set with its verification report,
// as the recheck and audio jobs compute them. Floors: 5 ms and 20 ms.
import { buildListeningSet } from "../writer/builders";
import { measureDraft, measureSets } from "../writer/draftMeasures";
import { listeningLowerDraft, listeningRouterDraft, listeningUpperDraft } from "../writer/fixtures/listeningDrafts";
import { readingRouterDraft } from "../writer/fixtures/readingDrafts";
import { buildVerificationReport } from "../writer/verificationReport";
import { median } from "./measure";

const warmup = 20;
const rounds = 31;
/** The web view's clock ticks in whole milliseconds, so each sample times a batch of calls. */
const batch = 20;

function timeSync(task: () => unknown): number {
  for (let i = 0; i < warmup; i++) task();
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    for (let j = 0; j < batch; j++) task();
    times.push((performance.now() - start) / batch);
  }
  return median(times);
}

export async function run(): Promise<Record<string, number>> {
  const measureDraftMs = timeSync(() => measureDraft("reading", readingRouterDraft, "router"));
  const { test, units } = buildListeningSet(
    [
      { module: "router", draft: listeningRouterDraft },
      { module: "lower", draft: listeningLowerDraft },
      { module: "upper", draft: listeningUpperDraft },
    ],
    "Listening",
  );
  const writer = { provider: "claude-cli", model: "bench", company: "Anthropic" };
  const reportMs = timeSync(() =>
    buildVerificationReport({
      section: "listening",
      measures: measureSets("listening", [test], [units]),
      waiting: null,
      audioPending: false,
      edited: false,
      writer,
      checker: null,
      units: [units],
      rounds: 0,
    }),
  );
  return {
    measure_draft_reading_router_ms: measureDraftMs,
    measure_draft_floor_ms: 5,
    listening_set_report_ms: reportMs,
    listening_set_report_floor_ms: 20,
  };
}
