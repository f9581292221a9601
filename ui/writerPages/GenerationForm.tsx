// The form of a new generation: sections, topics, reference material, the two
// AIs from the AI settings, and "이어 만들기" when a stopped generation left a
// checkpoint (its stored request wins over the form).
import { useEffect, useState } from "react";
import { hasGeminiKey } from "../ai/client";
import { aiIdentity, loadAiSettings, verifierSettings, type AiSettings } from "../ai/settings";
import { errorText } from "../common/errorText";
import { usePressGuard } from "../common/pressGuard";
import { countEnabledReferenceDocs } from "../data/referenceDocs";
import { loadGenerationCheckpoint } from "../data/writerRecords";
import { writerSections } from "../writer/prompts";
import { inWriterOrder, spokenSections } from "../writer/jobs/sectionOrder";
import { writerJobs } from "../writer/jobs/writerJobs";
import { identityText, localTimeText, writerSectionLabel } from "./reportLabels";

/** What the form shows of a stored checkpoint. */
export interface CheckpointInfo {
  sections: string[];
  updatedAt: string;
}

export async function loadCheckpointInfo(): Promise<CheckpointInfo | null> {
  const checkpoint = await loadGenerationCheckpoint<{ sections?: unknown }>();
  if (!checkpoint) return null;
  const sections = Array.isArray(checkpoint.request?.sections)
    ? checkpoint.request.sections.filter((s): s is string => typeof s === "string")
    : [];
  return { sections, updatedAt: checkpoint.updatedAt };
}

export function checkpointText(info: CheckpointInfo): string {
  const sections = info.sections.map(writerSectionLabel).join(" · ") || "영역 없음";
  return `멈춘 생성: ${sections} (${localTimeText(info.updatedAt)})`;
}

/** Starts a generation; a refusal (another job runs) comes back as text. */
export function startGeneration(form: { sections: string[]; topics: string; useRefs: boolean; geminiKey: boolean; resume: boolean }): string {
  try {
    writerJobs.start({ ...form, settings: loadAiSettings() });
    return "";
  } catch (e) {
    return errorText(e);
  }
}

/**
 * Goes on from the checkpoint. The run takes the stored request; the sections
 * given here only name the job and its stages the same way.
 */
export async function resumeGeneration(): Promise<string> {
  try {
    const info = await loadCheckpointInfo();
    const geminiKey = await hasGeminiKey().catch(() => false);
    return startGeneration({ sections: info?.sections ?? [], topics: "", useRefs: false, geminiKey, resume: true });
  } catch (e) {
    return errorText(e);
  }
}

function CheckerLine({ settings, onOpenAiSettings }: { settings: AiSettings; onOpenAiSettings: () => void }) {
  const checker = verifierSettings(settings);
  return (
    <div className="ai-choice">
      <p>출제 AI: {identityText(aiIdentity(settings))}</p>
      <p>
        검증 AI: {"reason" in checker ? <span className="warn">{checker.reason}</span> : identityText(checker.name)}{" "}
        <button type="button" className="btn ghost" onClick={onOpenAiSettings}>
          AI 설정
        </button>
      </p>
    </div>
  );
}

export function GenerationForm({ onOpenAiSettings }: { onOpenAiSettings: () => void }) {
  const [sections, setSections] = useState<string[]>(writerSections.map((s) => s.id));
  const [topics, setTopics] = useState("");
  const [useRefs, setUseRefs] = useState(false);
  const [refCount, setRefCount] = useState(0);
  const [geminiKey, setGeminiKey] = useState<boolean | null>(null);
  const [checkpoint, setCheckpoint] = useState<CheckpointInfo | null>(null);
  const [error, setError] = useState("");
  const [settings] = useState(() => loadAiSettings());
  // Starting is refused by the job store while a job runs; resuming reads the checkpoint first, so its presses wait here.
  const press = usePressGuard();

  useEffect(() => {
    let live = true;
    void countEnabledReferenceDocs().then((n) => live && setRefCount(n), (e) => live && setError(errorText(e)));
    void hasGeminiKey().then((k) => live && setGeminiKey(k), () => live && setGeminiKey(false));
    void loadCheckpointInfo().then((c) => live && setCheckpoint(c), (e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, []);

  const spoken = inWriterOrder(sections).filter((s) => spokenSections.includes(s));
  const toggle = (id: string, on: boolean) => setSections((list) => (on ? [...list, id] : list.filter((s) => s !== id)));
  const start = () => setError(startGeneration({ sections, topics, useRefs: useRefs && refCount > 0, geminiKey: geminiKey === true, resume: false }));
  const resume = () => void press.run(() => resumeGeneration().then(setError));

  return (
    <div className="writer-form">
      {checkpoint && (
        <div className="writer-notice resume-box">
          <span>{checkpointText(checkpoint)}</span>
          <button type="button" className="btn primary" onClick={resume}>
            이어 만들기
          </button>
        </div>
      )}
      <fieldset>
        <legend>영역</legend>
        {writerSections.map((s) => (
          <label key={s.id} className="section-choice">
            <input type="checkbox" checked={sections.includes(s.id)} onChange={(e) => toggle(s.id, e.target.checked)} />
            <b>{s.label}</b>
            <span className="muted">{s.note}</span>
          </label>
        ))}
      </fieldset>
      <label className="field-block">
        <span>주제 (비워 두면 AI가 고릅니다)</span>
        <textarea className="field" rows={2} aria-label="주제" value={topics} onChange={(e) => setTopics(e.target.value)} />
      </label>
      <label className="switch">
        <input type="checkbox" role="switch" checked={useRefs && refCount > 0} disabled={refCount === 0}
          onChange={(e) => setUseRefs(e.target.checked)} />
        <span>참고 자료 사용 (켜 둔 문서 {refCount}개)</span>
      </label>
      <CheckerLine settings={settings} onOpenAiSettings={onOpenAiSettings} />
      {geminiKey === false && spoken.length > 0 && (
        <p className="writer-notice">Gemini API 키가 없어 음성은 만들지 않습니다. {spoken.map(writerSectionLabel).join("과 ")} 세트는 음성 없이 저장됩니다.</p>
      )}
      {error !== "" && <p className="error">{error}</p>}
      <div>
        <button type="button" className="btn primary" disabled={sections.length === 0 || geminiKey === null} onClick={start}>
          만들기 시작
        </button>
      </div>
    </div>
  );
}
