// The learner's reference material: documents with their length and switch,
// a two-click delete, and two ways in: a PDF's text or pasted text.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  addReferenceDoc,
  deleteReferenceDoc,
  listReferenceDocs,
  setReferenceDocEnabled,
  type ReferenceDoc,
} from "../data/referenceDocs";
import { extractPdfBytes } from "../data/webSources";
import { errorText } from "../common/errorText";
import { keepTypedAfter } from "../common/fieldValue";
import { keepsTypingFocus } from "../common/typingFocus";
import "../sets/library.css";
import { DeleteButton } from "../sets/DeleteButton";

export const noTextLayerMessage = "PDF에 글자 층이 없습니다. 스캔한 PDF는 글자를 읽을 수 없습니다.";

/** The document name a PDF file gets: its file name without the extension. */
export function pdfDocName(fileName: string): string {
  const base = fileName.replace(/\.pdf$/i, "").trim();
  return base === "" ? "PDF 문서" : base;
}

export function ReferenceManager({ onChange }: { onChange?: () => void }) {
  const [docs, setDocs] = useState<ReferenceDoc[] | null>(null);
  const [error, setError] = useState("");
  const [armed, setArmed] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);

  const reload = useCallback(async () => {
    try {
      setDocs(await listReferenceDocs());
    } catch (e) {
      setError(errorText(e));
    }
    onChange?.();
  }, [onChange]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const act = async (work: () => Promise<void>) => {
    setBusy(true);
    setError("");
    try {
      await work();
      await reload();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  // The switch shows its new position at once; the list is read again after the write.
  const switchDoc = (id: number, enabled: boolean) => {
    setDocs((list) => list && list.map((d) => (d.id === id ? { ...d, enabled } : d)));
    void act(() => setReferenceDocEnabled(id, enabled));
  };

  const addPdf = (file: File | undefined) => {
    if (!file) return;
    void act(async () => {
      const text = (await extractPdfBytes(await file.arrayBuffer())).trim();
      if (text === "") throw new Error(noTextLayerMessage);
      await addReferenceDoc(pdfDocName(file.name), text);
    });
    if (chooser.current) chooser.current.value = "";
  };

  const addPasted = (name: string, text: string, clear: () => void) =>
    void act(async () => {
      await addReferenceDoc(name || "붙여 넣은 글", text);
      clear();
    });

  return (
    <div className="writer-refs">
      <p className="sub">켜 둔 자료는 AI가 형식과 난이도를 맞추는 데만 참고하고 그대로 옮기지 않습니다.</p>
      {docs !== null && docs.length === 0 && <p className="muted">참고 자료가 없습니다.</p>}
      <div className="lib-rows">
        {(docs ?? []).map((doc) => (
          <div className="lib-row ref-row" key={doc.id} data-doc-id={doc.id}>
            <div className="lib-main">
              <div className="lib-title">
                <span className="lib-name">{doc.name}</span>
              </div>
              <div className="lib-meta">{doc.length.toLocaleString("ko-KR")}자</div>
            </div>
            <label className="switch">
              <input
                type="checkbox"
                role="switch"
                checked={doc.enabled}
                disabled={busy}
                aria-label={`${doc.name} 사용`}
                onChange={(e) => switchDoc(doc.id, e.target.checked)}
              />
              <span>사용</span>
            </label>
            <DeleteButton
              armed={armed === doc.id}
              onArm={() => setArmed(doc.id)}
              onDisarm={() => setArmed((a) => (a === doc.id ? null : a))}
              onConfirm={() => {
                setArmed(null);
                void act(() => deleteReferenceDoc(doc.id));
              }}
              title="이 자료 삭제"
              disabled={busy}
            />
          </div>
        ))}
      </div>
      {error !== "" && <p className="error">{error}</p>}
      <div className="ref-add">
        <button type="button" className="btn" disabled={busy} onClick={() => chooser.current?.click()}>
          PDF 추가
        </button>
        <input ref={chooser} type="file" accept=".pdf,application/pdf" hidden aria-label="PDF 파일" onChange={(e) => addPdf(e.target.files?.[0])} />
      </div>
      <PasteForm busy={busy} onAdd={addPasted} />
    </div>
  );
}

/**
 * Pasted text with its name: the two fields keep their text, so a key renders
 * this form alone. The press adds what the fields hold at that moment; what
 * was typed into them after it stays.
 */
function PasteForm({ busy, onAdd }: { busy: boolean; onAdd: (name: string, text: string, clear: () => void) => void }) {
  const nameField = useRef<HTMLInputElement>(null);
  const textField = useRef<HTMLTextAreaElement>(null);
  const [name, setName] = useState("");
  const [text, setText] = useState("");
  const add = () => {
    const nameInput = nameField.current;
    const textInput = textField.current;
    if (!nameInput || !textInput || textInput.value.trim() === "") return;
    const [addedName, addedText] = [nameInput.value, textInput.value];
    onAdd(addedName.trim(), addedText.trim(), () => {
      setName(keepTypedAfter(nameInput, addedName));
      setText(keepTypedAfter(textInput, addedText));
    });
  };
  return (
    <div className="ref-paste">
      <input ref={nameField} type="text" className="field" placeholder="자료 이름" value={name} onChange={(e) => setName(e.target.value)} />
      <textarea ref={textField} className="field" rows={5} placeholder="글을 붙여 넣으십시오" aria-label="붙여 넣을 글" value={text}
        onChange={(e) => setText(e.target.value)} />
      <button type="button" className="btn" disabled={busy || text.trim() === ""} {...keepsTypingFocus(add)}>
        글 추가
      </button>
    </div>
  );
}
