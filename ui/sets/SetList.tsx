// The library ("전체 세트", with the whole exams above the sets) and the four
// section pages: the stored sets with their filter, drafts and two-click delete.
// They load again when sets are stored while they are shown.
import { memo, startTransition, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { listSets, deleteSet, type SetListItem } from "../data/sets";
import { listExams, type ExamSummary } from "../data/exams";
import { onLibraryChange } from "../data/libraryChanges";
import { draftLabel, formatRelativeTime, resumeLabel } from "../data/format";
import { waitForSaves } from "../data/saveQueue";
import { DropdownSelect } from "../common/DropdownSelect";
import { SegmentedChoice } from "../common/SegmentedTabs";
import { useDebouncedValue } from "../common/debouncedValue";
import { errorText } from "../common/errorText";
import { useLatestCallback } from "../common/latestCallback";
import { usePressGuard } from "../common/pressGuard";
import { useStaleGuard } from "../common/staleGuard";
import type { SetSection } from "../model/set";
import { useWriterJob } from "../writer/jobs/writerJobs";
import { DeleteButton } from "./DeleteButton";
import { ClearIcon, LayersIcon, OpenArrowIcon, OpenFileIcon, SearchIcon, SectionIcon } from "./icons";
import {
  defaultLibraryFilter,
  emptyLibraryMessage,
  emptyListMessages,
  filterChoices,
  filterSets,
  genLabel,
  isFilterActive,
  onEnterKey,
  originLabels,
  setRowMeta,
  type FilterChoices,
  type LibraryFilter,
} from "./libraryFilter";
import "./library.css";

/**
 * Rows rendered at once; the rest follow in steps so the first screen is not held up by a long list.
 * The steps are transitions: a key pressed meanwhile is taken in first.
 */
export const firstRowCount = 30;
const rowsPerStep = 150;

/** How many of `rows` to render now: the first screen at once, then a step per task until all are shown. */
function useProgressiveCount<T>(rows: readonly T[]): number {
  const [progress, setProgress] = useState({ rows, count: firstRowCount });
  let count = progress.count;
  if (progress.rows !== rows) {
    count = firstRowCount;
    setProgress({ rows, count });
  }
  useEffect(() => {
    if (count >= rows.length) return;
    const timer = setTimeout(
      () => startTransition(() => setProgress((p) => (p.rows === rows ? { rows, count: p.count + rowsPerStep } : p))),
      0,
    );
    return () => clearTimeout(timer);
  }, [rows, count]);
  return Math.min(count, rows.length);
}

/** How long typing in the search field must pause before the list follows it. */
export const searchSettleMs = 150;

/** The rows of the last render while the new ones are the same items in the same order. */
function useSameRows<T>(rows: T[]): T[] {
  const kept = useRef(rows);
  const same = kept.current.length === rows.length && kept.current.every((row, i) => row === rows[i]);
  if (!same) kept.current = rows;
  return kept.current;
}

/** How long a burst of stored sets (an import, the samples) is gathered into one reload. */
const changeGatherMs = 150;

/** Loads again when sets or exams are stored while the list is shown (samples arriving, an import finishing). */
function useReloadOnLibraryChange(load: () => Promise<void>): void {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = onLibraryChange(() => {
      if (timer !== undefined) return;
      timer = setTimeout(() => {
        timer = undefined;
        void load();
      }, changeGatherMs);
    });
    return () => {
      stop();
      clearTimeout(timer);
    };
  }, [load]);
}

export interface SetListProps {
  title: string;
  kind?: SetSection;
  onOpen: (item: SetListItem) => void;
  onImport: () => void;
  onOpenExam?: (id: number) => void;
}

export function SetList({ title, kind, onOpen, onImport, onOpenExam }: SetListProps) {
  const isLibrary = kind === undefined && onOpenExam !== undefined;
  const [items, setItems] = useState<SetListItem[] | null>(null);
  const [exams, setExams] = useState<ExamSummary[]>([]);
  // The last load's failure, gone once a load succeeds; a failed deletion's stays until the next one.
  const [loadError, setLoadError] = useState("");
  const [error, setError] = useState("");
  const [filter, setFilter] = useState<LibraryFilter>(defaultLibraryFilter);
  const [armedId, setArmedId] = useState<number | null>(null);
  const beginLoad = useStaleGuard();
  // A finished generation adds sets: the list loads again when the writer's job is done.
  const jobDone = useWriterJob().status === "done";

  const load = useCallback(async () => {
    const isCurrent = beginLoad();
    await waitForSaves();
    const sets = listSets(kind ?? null);
    const examList = isLibrary ? listExams().catch(() => [] as ExamSummary[]) : Promise.resolve([]);
    try {
      const list = await sets;
      if (!isCurrent()) return;
      setItems(list);
      setLoadError("");
    } catch (e) {
      if (!isCurrent()) return;
      setLoadError(errorText(e));
    }
    const examRows = await examList;
    if (isCurrent()) setExams(examRows);
  }, [kind, isLibrary, beginLoad]);

  useEffect(() => {
    void load();
  }, [load, jobDone]);
  useReloadOnLibraryChange(load);

  const press = usePressGuard();
  const remove = useLatestCallback((id: number) =>
    press.run(async () => {
      setArmedId(null);
      setError("");
      try {
        await deleteSet(id);
      } catch (e) {
        setError(errorText(e));
      }
      await load();
    }, id),
  );
  const open = useLatestCallback(onOpen);
  const openExam = useLatestCallback((id: number) => onOpenExam?.(id));

  // The field shows each key at once; the list follows the query once typing pauses, in a render that keys interrupt.
  const listQuery = useDebouncedValue(filter.query, searchSettleMs);
  const listFilter = useMemo(() => ({ ...filter, query: listQuery }), [filter.origin, filter.band, filter.model, filter.unattempted, listQuery]);
  const choices = useMemo(() => filterChoices(items ?? []), [items]);
  const shown = useSameRows(useMemo(() => filterSets(items ?? [], listFilter), [items, listFilter]));
  const active = isFilterActive(filter);
  const countText = items === null ? "…" : isFilterActive(listFilter) ? `${shown.length} / ${items.length}` : String(items.length);

  return (
    <section className="content library">
      <div className="lib-head">
        <div className="lib-heading">
          <h1>{title}</h1>
          <span className="lib-count">{countText}</span>
        </div>
        <button type="button" className="btn" onClick={onImport}>
          <OpenFileIcon /> 세트 파일 열기
        </button>
      </div>
      {loadError !== "" && <p className="error">{loadError}</p>}
      {error !== "" && <p className="error">{error}</p>}
      {items !== null && items.length > 0 && (
        <FilterBar filter={filter} choices={choices} active={active} onChange={setFilter} />
      )}
      {items !== null && items.length === 0 && (
        <div className="lib-empty">
          <p className="muted">{kind ? emptyListMessages[kind] : emptyLibraryMessage}</p>
          <button type="button" className="btn primary" onClick={onImport}>
            세트 파일 열기
          </button>
        </div>
      )}
      {isLibrary && exams.length > 0 && <ExamRows exams={exams} onOpenExam={openExam} />}
      {items !== null && items.length > 0 && shown.length === 0 && <p className="muted">조건에 맞는 세트가 없습니다.</p>}
      {shown.length > 0 && <SetRows rows={shown} armedId={armedId} onArm={setArmedId} onDelete={remove} onOpen={open} />}
    </section>
  );
}

/** The set rows, rendered again only when the rows shown or the armed row change. */
const SetRows = memo(function SetRows({
  rows,
  armedId,
  onArm,
  onDelete,
  onOpen,
}: {
  rows: SetListItem[];
  armedId: number | null;
  onArm: (update: (armed: number | null) => number | null) => void;
  onDelete: (id: number) => void;
  onOpen: (item: SetListItem) => void;
}) {
  const rendered = useProgressiveCount(rows);
  return (
    <div className="lib-rows">
      {rows.slice(0, rendered).map((item) => (
        <SetRow
          key={item.id}
          item={item}
          armed={armedId === item.id}
          onArm={() => onArm(() => item.id)}
          onDisarm={() => onArm((cur) => (cur === item.id ? null : cur))}
          onDelete={() => void onDelete(item.id)}
          onOpen={() => onOpen(item)}
        />
      ))}
    </div>
  );
});

function FilterBar({
  filter,
  choices,
  active,
  onChange,
}: {
  filter: LibraryFilter;
  choices: FilterChoices;
  active: boolean;
  onChange: (filter: LibraryFilter) => void;
}) {
  const set = (patch: Partial<LibraryFilter>) => onChange({ ...filter, ...patch });
  return (
    <div className="lib-filter">
      {choices.origins.length > 1 && (
        <SegmentedChoice small className="lib-origins" current={filter.origin} onPick={(origin) => set({ origin })}
          choices={[{ id: "all", label: "전체" }, ...choices.origins.map((o) => ({ id: o, label: originLabels[o] }))]} />
      )}
      <label className="lib-search">
        <SearchIcon />
        <input
          type="search"
          className="field"
          placeholder="제목·주제 검색"
          value={filter.query}
          onChange={(e) => set({ query: e.target.value })}
        />
      </label>
      {choices.bands.length > 0 && (
        <>
          <DropdownSelect
            plain
            required
            placeholder="Band 전체"
            options={[{ key: "", text: "Band 전체" }, ...choices.bands.map((b) => ({ key: String(b), text: `Band ${b}` }))]}
            value={filter.band === null ? "" : String(filter.band)}
            onChange={(key) => set({ band: key === "" ? null : Number(key) })}
          />
          <DropdownSelect
            plain
            required
            placeholder="모델 전체"
            options={[{ key: "", text: "모델 전체" }, ...choices.models.map((m) => ({ key: m, text: m }))]}
            value={filter.model}
            onChange={(key) => set({ model: key })}
          />
        </>
      )}
      <label className="lib-check">
        <input type="checkbox" checked={filter.unattempted} onChange={(e) => set({ unattempted: e.target.checked })} />
        안 푼 것만
      </label>
      {active && (
        <button type="button" className="btn ghost" title="필터 지우기" onClick={() => onChange(defaultLibraryFilter)}>
          <ClearIcon /> 지우기
        </button>
      )}
    </div>
  );
}

const ExamRows = memo(function ExamRows({ exams, onOpenExam }: { exams: ExamSummary[]; onOpenExam: (id: number) => void }) {
  return (
    <div className="lib-exams">
      <h2 className="section-title">모의고사 한 부 (4영역)</h2>
      <div className="lib-rows">
        {exams.map((exam) => {
          const open = () => onOpenExam(exam.id);
          const questions = exam.tests.reduce((sum, t) => sum + t.questionCount, 0);
          return (
            <div key={exam.id} className="lib-row exam-row" role="button" tabIndex={0} onClick={open} onKeyDown={onEnterKey(open)}>
              <span className="lib-icon">
                <LayersIcon />
              </span>
              <div className="lib-main">
                <div className="lib-title">
                  <span className="badge exam-badge">한 부</span>
                  <span className="lib-name">{exam.title}</span>
                </div>
                <div className="lib-meta">
                  세트 {exam.tests.length} · {questions}문항 · {exam.createdAt.slice(0, 10)}
                </div>
              </div>
              <span className="lib-open">
                <OpenArrowIcon />
              </span>
            </div>
          );
        })}
      </div>
    </div>
  );
});

function SetRow({
  item,
  armed,
  onArm,
  onDisarm,
  onDelete,
  onOpen,
}: {
  item: SetListItem;
  armed: boolean;
  onArm: () => void;
  onDisarm: () => void;
  onDelete: () => void;
  onOpen: () => void;
}) {
  return (
    <div className="lib-row set-row" role="button" tabIndex={0} data-set-id={item.id} onClick={onOpen} onKeyDown={onEnterKey(onOpen)}>
      <span className="lib-icon">
        <SectionIcon kind={item.kind} />
      </span>
      <div className="lib-main">
        <div className="lib-title">
          <span className={`badge ai-badge origin-${item.origin}`}>{originLabels[item.origin] ?? item.origin}</span>
          <span className="lib-name">{item.title}</span>
          {item.draft && (
            <span className="badge draft-badge" title={`${formatRelativeTime(item.draft.updatedAt)} 임시저장`}>
              {draftLabel(item.kind, item.questionCount, item.draft)}
            </span>
          )}
        </div>
        <div className="lib-meta">
          {setRowMeta(item)}
          {item.gen && <span className="chip gen-chip">{genLabel(item.gen)}</span>}
        </div>
      </div>
      <div className="lib-tools" onClick={(e) => e.stopPropagation()}>
        <DeleteButton armed={armed} onArm={onArm} onDisarm={onDisarm} onConfirm={onDelete} title="삭제" />
      </div>
      {item.draft && <span className="lib-resume">{resumeLabel(item.kind, item.questionCount)}</span>}
      <span className="lib-open">
        <OpenArrowIcon />
      </span>
    </div>
  );
}
