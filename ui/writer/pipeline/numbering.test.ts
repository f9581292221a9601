import { describe, expect, it } from "vitest";
import type { ListeningItem } from "../drafts";
import { listeningRouterDraft } from "../fixtures/listeningDrafts";
import { readingRouterDraft } from "../fixtures/readingDrafts";
import { laterId, type Renumbering } from "./numbering";
import { removeUnits } from "./removal";

const after = (renumbering: Renumbering, ids: string[]) => ids.map((id) => laterId(renumbering, id));

describe("a removal tells where every unit went", () => {
  it("counts each kind of reading text again, and a kept text's kept questions under its new id", () => {
    const draft = structuredClone(readingRouterDraft);
    const renumbering = removeUnits("reading", draft, ["D1", "A1.2"]);
    expect(draft.daily.map((t) => t.title)).toEqual([readingRouterDraft.daily[1].title]);
    expect(after(renumbering, ["C1", "D1", "D1.2", "D2", "D2.3", "A1", "A1.1", "A1.2", "A1.3", "A1.5"])).toEqual([
      "C1",
      null,
      null,
      "D1",
      "D1.3",
      "A1",
      "A1.1",
      null,
      "A1.2",
      "A1.4",
    ]);
  });

  it("takes out a listening item left without questions, and the items after it move up", () => {
    const draft = structuredClone(listeningRouterDraft);
    const renumbering = removeUnits("listening", draft, ["L2.1", "L13.2"]);
    expect((draft as ListeningItem[]).map((item) => item.title)).toEqual(listeningRouterDraft.filter((_, i) => i !== 1).map((item) => item.title));
    expect(after(renumbering, ["L1", "L2", "L2.1", "L3", "L3.1", "L13.1", "L13.2", "L13.3"])).toEqual(["L1", null, null, "L2", "L2.1", "L12.1", null, "L12.2"]);
  });
});
