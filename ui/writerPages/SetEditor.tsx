// Editing written sets: every text of their drafts in one form, each field
// named as a learner reads the set, a multiple-choice key picked from its
// options. Saving stores new sets beside the originals.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useDebouncedValue } from "../common/debouncedValue";
import { errorText } from "../common/errorText";
import { keepsTypingFocus } from "../common/typingFocus";
import type { ModuleDraft } from "../writer/drafts";
import { optionLetters } from "../writer/examFormat";
import { moduleLabels } from "../data/labels";
import { loadEditableSets, saveEditedSets, type EditableSets } from "./editedSets";
import type { LoadedReport } from "./CriteriaView";
import { fieldLabel, labelInputs, seenPassages, type FieldPath } from "./editorLabels";
import { writerSectionLabel } from "./reportLabels";
import "./writer.css";

type Json = string | number | boolean | null | Json[] | { [key: string]: Json };

/** A copy of the value with the text at `path` replaced. */
export function withTextAt(value: Json, path: readonly (string | number)[], text: string): Json {
  if (path.length === 0) return text;
  const [head, ...rest] = path;
  if (Array.isArray(value)) return value.map((item, i) => (i === head ? withTextAt(item, rest, text) : item));
  if (value !== null && typeof value === "object") {
    const copy: { [key: string]: Json } = { ...value };
    Object.defineProperty(copy, head, { value: withTextAt(value[head as string], rest, text), enumerable: true, writable: true, configurable: true });
    return copy;
  }
  return value;
}

/** Members that tie a draft together rather than say something: they are not edited. */
const fixedKeys: ReadonlySet<string> = new Set(["section", "module", "task", "gender", "speaker", "id"]);

function rowsFor(text: string): number {
  return Math.min(10, text.split("\n").length + Math.floor(text.length / 100));
}

interface FieldsContext {
  label: (path: FieldPath) => string;
  onText: (path: (string | number)[], text: string) => void;
}

function TextField({ text, path, context }: { text: string; path: (string | number)[]; context: FieldsContext }) {
  const name = context.label(path);
  return (
    <div className="draft-field">
      <label>{name}</label>
      <textarea className="field" aria-label={name} rows={rowsFor(text)} value={text} onChange={(e) => context.onText(path, e.target.value)} />
    </div>
  );
}

/** A multiple-choice question's key, picked from its options. */
function KeyField({ answer, options, path, context }: { answer: string; options: Json[]; path: (string | number)[]; context: FieldsContext }) {
  const name = context.label(path);
  const letters: string[] = options.map((_, i) => optionLetters[i] ?? String(i + 1));
  return (
    <div className="draft-field">
      <label>{name}</label>
      <select className="field" aria-label={name} value={answer} onChange={(e) => context.onText(path, e.target.value)}>
        {!letters.includes(answer) && <option value={answer}>{answer === "" ? "(정답 없음)" : answer}</option>}
        {options.map((text, i) => (
          <option key={i} value={letters[i]}>
            {letters[i]}. {typeof text === "string" ? text : ""}
          </option>
        ))}
      </select>
    </div>
  );
}

function isQuestion(value: { [key: string]: Json }): value is { [key: string]: Json; answer: string; options: Json[] } {
  return typeof value.answer === "string" && Array.isArray(value.options) && typeof value.prompt === "string";
}

interface DraftFieldsProps {
  value: Json;
  path: (string | number)[];
  context: FieldsContext;
}

function samePath(a: readonly (string | number)[], b: readonly (string | number)[]): boolean {
  return a.length === b.length && a.every((step, i) => step === b[i]);
}

/**
 * The fields of one part of a draft. A text edit copies only the parts on its
 * path, so every other part keeps its value and is not rendered again (the
 * inner function has its own name so that the parts it renders are the
 * memoised component).
 */
const DraftFields = memo(function DraftFieldsOf({ value, path, context }: DraftFieldsProps) {
  if (typeof value === "string") return <TextField text={value} path={path} context={context} />;
  if (Array.isArray(value)) return <>{value.map((item, i) => <DraftFields key={i} value={item} path={[...path, i]} context={context} />)}</>;
  if (value !== null && typeof value === "object") {
    const shown = Object.entries(value).filter(([key]) => !fixedKeys.has(key));
    return (
      <>
        {shown.map(([key, item]) =>
          key === "answer" && isQuestion(value) ? (
            <KeyField key={key} answer={value.answer} options={value.options} path={[...path, key]} context={context} />
          ) : (
            <DraftFields key={key} value={item} path={[...path, key]} context={context} />
          ),
        )}
      </>
    );
  }
  // Numbers and flags (chunk positions) keep their values.
  return null;
}, (before: DraftFieldsProps, after: DraftFieldsProps) => before.value === after.value && before.context === after.context && samePath(before.path, after.path));

function draftTitle(draft: ModuleDraft): string {
  const module = draft.module ? ` · ${moduleLabels[draft.module]}` : "";
  return `${writerSectionLabel(draft.section)}${module}`;
}

/** How long typing must pause before the labels follow the text (they build the sets to number the questions). */
const labelSettleMs = 300;

/**
 * The fields' labels and their text handler. The labels follow the text once
 * typing pauses, and change (rendering every field again) only when a title
 * or a speaker's role does.
 */
function useFieldsContext(drafts: readonly ModuleDraft[], onText: FieldsContext["onText"]): FieldsContext {
  const settled = useDebouncedValue(drafts, labelSettleMs);
  // The loaded drafts are labelled at once; only edits wait for the pause.
  const labelDrafts = settled.length === drafts.length ? settled : drafts;
  const seen = useMemo(() => seenPassages(labelDrafts), [labelDrafts]);
  const inputs = labelInputs(labelDrafts, seen);
  // Keyed on the inputs, not the drafts: the same labels keep the same context.
  return useMemo(() => ({ label: (path) => fieldLabel(labelDrafts, seen, path), onText }), [inputs, onText]);
}

export function SetEditor({ loaded, onCancel, onSaved }: { loaded: LoadedReport; onCancel: () => void; onSaved: (testIds: number[]) => void }) {
  const [editable, setEditable] = useState<EditableSets | null>(null);
  const [drafts, setDrafts] = useState<Json[]>([]);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const [unsavedAfterSave, setUnsavedAfterSave] = useState(false);
  // The drafts with every edit the fields have taken in, ahead of the next render.
  const latest = useRef<Json[]>([]);

  useEffect(() => {
    let live = true;
    loadEditableSets(loaded.sets).then(
      (found) => {
        if (!live) return;
        setEditable(found);
        latest.current = found.drafts as unknown as Json[];
        setDrafts(latest.current);
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [loaded]);

  const onText = useCallback((path: (string | number)[], text: string) => {
    latest.current = withTextAt(latest.current, path, text) as Json[];
    setDrafts(latest.current);
  }, []);
  const context = useFieldsContext(drafts as unknown as ModuleDraft[], onText);

  const save = async () => {
    if (!editable) return;
    // What the fields hold at the press is stored.
    const stored = latest.current;
    setSaving(true);
    setUnsavedAfterSave(false);
    setError("");
    try {
      const testIds = await saveEditedSets(editable, stored as unknown as ModuleDraft[]);
      if (latest.current === stored) return onSaved(testIds);
      // Keys typed while the sets were stored stay in the fields, not saved yet.
      setSaving(false);
      setUnsavedAfterSave(true);
    } catch (e) {
      setError(errorText(e));
      setSaving(false);
    }
  };

  return (
    <section className="content set-editor">
      <div className="toolbar">
        <button type="button" className="btn ghost" onClick={onCancel}>
          돌아가기
        </button>
        <button type="button" className="btn primary" disabled={!editable || saving} {...keepsTypingFocus(() => void save())}>
          새 세트로 저장
        </button>
      </div>
      <h1>세트 편집</h1>
      <p className="sub">저장하면 고친 내용이 새 세트로 들어가고 원래 세트는 그대로 남습니다. 새 세트의 검증 기록에는 편집했다는 표시가 붙습니다.</p>
      {error !== "" && <p className="error">{error}</p>}
      {unsavedAfterSave && <p className="warning edited-after-save">새 세트로 저장했습니다. 저장을 누른 뒤에 입력한 내용은 아직 저장되지 않았습니다.</p>}
      {editable === null && error === "" && <p className="sub">불러오는 중…</p>}
      {drafts.map((draft, i) => (
        <fieldset key={i} className="draft-module">
          <legend>{draftTitle(editable!.drafts[i])}</legend>
          <DraftFields value={draft} path={[i]} context={context} />
        </fieldset>
      ))}
    </section>
  );
}
