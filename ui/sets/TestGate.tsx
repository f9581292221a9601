// The one way into a set: question sets open in the test player, Writing and
// Speaking task sets in the task player.
import { useEffect, useState } from "react";
import { getSetShape, type SetShape } from "../data/sets";
import { isTaskSet } from "../data/format";
import { TaskPlayer } from "../player/TaskPlayer";
import { TestPlayer } from "../player/TestPlayer";
import { errorText } from "../common/errorText";
import { useStaleGuard } from "../common/staleGuard";

export interface TestGateProps {
  testId: number;
  onExit: () => void;
}

/** Which player a set of this shape opens in. */
export function playerFor(shape: SetShape): "task" | "test" {
  return isTaskSet(shape.kind, shape.questions) ? "task" : "test";
}

export function TestGate({ testId, onExit }: TestGateProps) {
  const [shape, setShape] = useState<SetShape | null>(null);
  const [error, setError] = useState("");

  const beginLoad = useStaleGuard();

  useEffect(() => {
    const isCurrent = beginLoad();
    getSetShape(testId).then(
      (s) => isCurrent() && setShape(s),
      (e) => isCurrent() && setError(errorText(e)),
    );
  }, [testId, beginLoad]);

  if (error !== "") {
    return (
      <div className="content">
        <p className="error">{error}</p>
      </div>
    );
  }
  if (shape === null) {
    return (
      <div className="content">
        <p className="sub">불러오는 중…</p>
      </div>
    );
  }
  if (playerFor(shape) === "test") return <TestPlayer testId={testId} onExit={onExit} />;
  return <TaskPlayer testId={testId} onExit={onExit} />;
}
