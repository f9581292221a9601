// The set writer's page: writing new sets (form, then the running job and its
// report) and the learner's reference material.
import { useState } from "react";
import { SegmentedTabs } from "../common/SegmentedTabs";
import { GenerationPanel } from "./GenerationPanel";
import { ReferenceManager } from "./ReferenceManager";
import "./writer.css";

type WriterTab = "make" | "refs";

const tabs: readonly { id: WriterTab; label: string }[] = [
  { id: "make", label: "만들기" },
  { id: "refs", label: "참고 자료" },
];

export interface WriterPageProps {
  onOpenExam: (examId: number) => void;
  onOpenTest: (testId: number) => void;
  onOpenCriteria: (testIds: number[]) => void;
  onOpenAiSettings: () => void;
}

export function WriterPage(props: WriterPageProps) {
  const [tab, setTab] = useState<WriterTab>("make");
  return (
    <section className="content writer-page">
      <h1>세트 만들기</h1>
      <SegmentedTabs tabs={tabs} current={tab} onSelect={setTab} className="writer-tabs" />
      {tab === "make" && <GenerationPanel {...props} />}
      {tab === "refs" && <ReferenceManager />}
    </section>
  );
}
