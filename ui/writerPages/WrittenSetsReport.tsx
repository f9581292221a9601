// The criteria view of written sets with what can be done to them.
import { CriteriaView } from "./CriteriaView";

export function WrittenSetsReport({ testIds, onBack }: { testIds: number[]; onBack: () => void }) {
  return <CriteriaView testIds={testIds} onBack={onBack} />;
}
