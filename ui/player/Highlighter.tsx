// The small tool over the passage text that paints highlights and attaches
// notes to them. The marks live in the passage HTML the player keeps.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { createPortal } from "react-dom";
import { highlightAt, highlightRange, removeHighlight, setHighlightNote } from "./highlights";
import { EraseIcon, HighlighterIcon, NoteIcon } from "../common/controlIcons";

export interface HighlighterProps {
  container: HTMLElement | null;
  onChange: (html: string) => void;
}

interface ToolState {
  x: number;
  y: number;
  range: Range | null;
  mark: HTMLElement | null;
  noteMode: boolean;
  note: string;
}

export function Highlighter({ container, onChange }: HighlighterProps) {
  const [tool, setTool] = useState<ToolState | null>(null);
  const toolRef = useRef<HTMLDivElement>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  useEffect(() => {
    if (!container) return;
    const onMouseUp = (e: MouseEvent) => {
      // Double clicks belong to the word look-up.
      if (e.detail > 1) return;
      const mark = highlightAt(e.target as Node);
      const selection = window.getSelection();
      const range = selection && selection.rangeCount > 0 && !selection.isCollapsed ? selection.getRangeAt(0) : null;
      if (!mark && !range) return;
      const box = (range ?? mark!).getBoundingClientRect();
      setTool({
        x: box.left + box.width / 2,
        y: box.top,
        range: range ? range.cloneRange() : null,
        mark: range ? null : mark,
        noteMode: false,
        note: mark?.getAttribute("data-note") ?? "",
      });
    };
    container.addEventListener("mouseup", onMouseUp);
    return () => container.removeEventListener("mouseup", onMouseUp);
  }, [container]);

  useEffect(() => {
    if (!tool) return;
    const onMouseDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (toolRef.current?.contains(target) || container?.contains(target)) return;
      setTool(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setTool(null);
    };
    document.addEventListener("mousedown", onMouseDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onMouseDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [tool, container]);

  // The tool goes with its passage.
  useEffect(() => setTool(null), [container]);

  if (!tool || !container) return null;

  const commit = () => {
    onChangeRef.current(container.innerHTML);
    window.getSelection()?.removeAllRanges();
    setTool(null);
  };
  const highlight = (note?: string) => {
    if (tool.range && highlightRange(tool.range, container, note)) commit();
    else setTool(null);
  };
  const saveNote = () => {
    if (tool.mark) {
      setHighlightNote(tool.mark, tool.note);
      commit();
    } else {
      const note = tool.note.trim();
      highlight(note === "" ? undefined : note);
    }
  };
  const remove = () => {
    if (tool.mark) removeHighlight(tool.mark);
    commit();
  };
  // Keeps the selection while the tool's buttons are pressed.
  const keepSelection = (e: ReactMouseEvent) => {
    if (!(e.target instanceof HTMLInputElement)) e.preventDefault();
  };
  const hasNote = !!tool.mark?.getAttribute("data-note");

  return createPortal(
    <div
      ref={toolRef}
      className="hl-tool"
      style={{ position: "fixed", left: tool.x, top: tool.y - 8, transform: "translate(-50%, -100%)" }}
      onMouseDown={keepSelection}
    >
      {tool.noteMode ? (
        <>
          <input
            autoFocus
            value={tool.note}
            placeholder="메모 (Enter로 저장)"
            onChange={(e) => setTool({ ...tool, note: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                saveNote();
              }
            }}
          />
          <button type="button" className="btn primary" onClick={saveNote}>
            저장
          </button>
        </>
      ) : tool.mark ? (
        <>
          <button type="button" className="btn" onClick={() => setTool({ ...tool, noteMode: true })}>
            {hasNote ? "메모 고치기" : "메모"}
          </button>
          <button type="button" className="btn" onClick={remove}>
            <EraseIcon /> 지우기
          </button>
        </>
      ) : (
        <>
          <button type="button" className="btn" onClick={() => highlight()}>
            <HighlighterIcon /> 형광펜
          </button>
          <button type="button" className="btn" onClick={() => setTool({ ...tool, noteMode: true })}>
            <NoteIcon /> 메모
          </button>
        </>
      )}
    </div>,
    document.body,
  );
}
