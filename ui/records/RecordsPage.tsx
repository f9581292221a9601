// The records page: heading and three tabs (statistics, wrong-answer notes, vocabulary).
import { useState } from "react";
import "./records.css";
import { StatsTab } from "./StatsTab";
import { VocabularyList } from "./VocabularyList";
import { WrongAnswerNotes } from "./WrongAnswerNotes";

export type RecordsTab = "stats" | "notes" | "words";

const tabs: readonly { id: RecordsTab; label: string }[] = [
  { id: "stats", label: "통계" },
  { id: "notes", label: "오답 노트" },
  { id: "words", label: "단어장" },
];

export function RecordsPage({ onOpenTest, initialTab = "stats" }: { onOpenTest: (id: number) => void; initialTab?: RecordsTab }) {
  const [tab, setTab] = useState<RecordsTab>(initialTab);
  return (
    <section className="content records">
      <h1>학습 기록</h1>
      <div className="records-tabs" role="tablist">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            className={`records-tab${tab === t.id ? " on" : ""}`}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {/* Loaded once when the page opens, on any tab, and kept while other tabs show. */}
      <div hidden={tab !== "stats"}>
        <StatsTab />
      </div>
      {tab === "notes" && <WrongAnswerNotes onOpenTest={onOpenTest} />}
      {tab === "words" && <VocabularyList onOpenTest={onOpenTest} />}
    </section>
  );
}
