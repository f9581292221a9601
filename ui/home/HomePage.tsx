// The start screen: today's date and a greeting, the exam countdown and goal,
// the recent band, what is due for review, the week's study time, the sets to
// resume and the four sections. Every figure loads on its own and shows "—"
// until it arrives; a failed load stays at "—" without an error.
import { useEffect, useState } from "react";
import { getSetting, setSetting } from "../data/db";
import { daysUntil } from "../data/format";
import { labelOf, sectionLabels } from "../data/labels";
import { listWrongAnswers } from "../data/notes";
import { recentSets, studyOverview, weekStudySeconds, type RecentSet } from "../data/stats";
import { countDueWords } from "../data/vocabulary";
import { bandText, daysAgoLabel, formatDuration, greeting, longKoreanDate } from "../data/statsFormat";
import { afterNextPaint } from "../common/afterPaint";
import { pagePhotos } from "../common/pagePhotos";
import { PhotoCredit } from "../common/PhotoBanner";
import { DropdownSelect } from "../common/DropdownSelect";
import { useStaleGuard } from "../common/staleGuard";
import type { SetSection } from "../model/set";
import { SectionIcon } from "../sets/icons";
import { examChipText, goalNote, reviewTabFor, reviewTileNote, reviewTileValue } from "./homeTexts";
import "./home.css";

export const targetBands = ["3.0", "3.5", "4.0", "4.5", "5.0", "5.5", "6.0"] as const;

export const sectionTiles: readonly { kind: SetSection; label: string }[] = (
  ["reading", "listening", "writing", "speaking"] as const
).map((kind) => ({ kind, label: sectionLabels[kind] }));

const targetOptions = [{ key: "", text: "정하지 않음" }, ...targetBands.map((b) => ({ key: b, text: b }))];

export interface HomePageProps {
  showPhotos: boolean;
  onNavigate: (page: SetSection) => void;
  onOpenTest: (id: number) => void;
  onOpenReview: (tab: "notes" | "words") => void;
}

interface Goal {
  /** The learner's own home picture; undefined until the setting has been read. */
  photo: string | null | undefined;
  examDate: string | null;
  target: string | null;
}

/** Settings texts: an empty stored text counts as not set. */
const present = (value: string | null) => (value === null || value === "" ? null : value);

/** Starts a load whose result fills one part of the page; a failure leaves that part as it was. */
function fill<T>(load: () => Promise<T>, set: (value: T) => void, isCurrent: () => boolean): void {
  load().then((value) => isCurrent() && set(value), () => {});
}

/** The hero's picture: the learner's own, else the built-in one, once the setting is known; none while pictures are off. */
function heroPhoto(showPhotos: boolean, stored: string | null | undefined): { src: string; builtIn: boolean } | null {
  if (!showPhotos || stored === undefined) return null;
  return stored === null ? { src: pagePhotos.home.src, builtIn: true } : { src: stored, builtIn: false };
}

export function HomePage({ showPhotos, onNavigate, onOpenTest, onOpenReview }: HomePageProps) {
  const [goal, setGoal] = useState<Goal>({ photo: undefined, examDate: null, target: null });
  const [recentBand, setRecentBand] = useState<number | null>(null);
  const [dueNotes, setDueNotes] = useState<number | null>(null);
  const [dueWords, setDueWords] = useState<number | null>(null);
  const [weekSeconds, setWeekSeconds] = useState<number | null>(null);
  const [recent, setRecent] = useState<RecentSet[]>([]);
  const [formOpen, setFormOpen] = useState(false);
  const [editDate, setEditDate] = useState("");
  const [editTarget, setEditTarget] = useState("");
  const begin = useStaleGuard();

  useEffect(() => {
    const isCurrent = begin();
    // The page's frame with its "—" is painted first; the figures follow it.
    return afterNextPaint(() => {
      fill(
        // A failed read counts as nothing set, so the built-in picture shows.
        () => Promise.all([getSetting("home_photo"), getSetting("exam_date"), getSetting("target_band")]).catch(() => [null, null, null]),
        ([photo, examDate, target]) => setGoal({ photo: present(photo), examDate: present(examDate), target: present(target) }),
        isCurrent,
      );
      fill(studyOverview, (o) => setRecentBand(o.recentBand), isCurrent);
      fill(() => listWrongAnswers(), (rows) => setDueNotes(rows.length), isCurrent);
      fill(countDueWords, setDueWords, isCurrent);
      fill(weekStudySeconds, setWeekSeconds, isCurrent);
      fill(() => recentSets(), setRecent, isCurrent);
    });
  }, [begin]);

  const now = new Date();
  const daysLeft = goal.examDate === null ? null : daysUntil(goal.examDate, now);
  const photo = heroPhoto(showPhotos, goal.photo);

  function toggleForm() {
    if (!formOpen) {
      setEditDate(goal.examDate ?? "");
      setEditTarget(goal.target ?? "");
    }
    setFormOpen(!formOpen);
  }

  async function saveGoal() {
    const examDate = present(editDate);
    const target = present(editTarget);
    try {
      await setSetting("exam_date", examDate);
      await setSetting("target_band", target);
    } catch {
      return; // the form stays open
    }
    setGoal((g) => ({ ...g, examDate, target }));
    setFormOpen(false);
  }

  return (
    <div className="content home">
      <section className={photo ? "hero with-photo" : "hero"} style={photo ? { backgroundImage: `url("${photo.src}")` } : undefined}>
        <div className="hero-date">{longKoreanDate(now)}</div>
        <h1>{greeting(now.getHours())}</h1>
        <div className="hero-chips">
          {daysLeft !== null && <span className="chip exam-chip">{examChipText(daysLeft)}</span>}
          {goal.target !== null && <span className="chip target-chip">목표 Band {goal.target}</span>}
          <button type="button" className="chip goal-toggle" onClick={toggleForm}>
            {goal.examDate !== null || goal.target !== null ? "목표 바꾸기" : "시험 날짜·목표 정하기"}
          </button>
        </div>
        {photo?.builtIn && <PhotoCredit photo={pagePhotos.home} />}
      </section>

      {formOpen && (
        <form className="goal-form" onSubmit={(e) => { e.preventDefault(); void saveGoal(); }}>
          <label>
            시험 날짜
            <input type="date" value={editDate} onChange={(e) => setEditDate(e.target.value)} />
          </label>
          <label>
            목표 Band
            <DropdownSelect options={targetOptions} value={editTarget} onChange={setEditTarget} required />
          </label>
          <button type="submit" className="btn primary">저장</button>
          <button type="button" className="btn" onClick={() => setFormOpen(false)}>취소</button>
        </form>
      )}

      <div className="home-tiles">
        <div className="home-tile band-tile">
          <div className="tile-label">최근 평균 Band</div>
          <div className="tile-value">{bandText(recentBand)}</div>
          <div className="tile-note">{goalNote(goal.target, recentBand)}</div>
        </div>
        <button type="button" className="home-tile review-tile" onClick={() => onOpenReview(reviewTabFor(dueNotes, dueWords))}>
          <div className="tile-label">오늘 복습할 것</div>
          <div className="tile-value">{reviewTileValue(dueNotes, dueWords)}</div>
          <div className="tile-note">{reviewTileNote(dueNotes, dueWords)}</div>
        </button>
        <div className="home-tile week-tile">
          <div className="tile-label">이번 주 학습 시간</div>
          <div className="tile-value">{weekSeconds === null ? "—" : formatDuration(weekSeconds)}</div>
          <div className="tile-note">최근 7일</div>
        </div>
      </div>

      <div className="home-columns">
        <section className="home-resume">
          <h2>이어서 하기</h2>
          {recent.length === 0 ? (
            <p className="muted">아직 푼 시험이 없습니다.</p>
          ) : (
            recent.map((set) => (
              <button type="button" key={set.testId} className="recent-row" onClick={() => onOpenTest(set.testId)}>
                <SectionIcon kind={set.kind as SetSection} />
                <span className="recent-title">{set.title}</span>
                <span className="recent-meta muted">{labelOf(sectionLabels, set.kind)} · {daysAgoLabel(set.at, now)}</span>
              </button>
            ))
          )}
        </section>
        <section className="home-sections">
          <h2>영역별 연습</h2>
          <div className="section-buttons">
            {sectionTiles.map((tile) => (
              <button type="button" key={tile.kind} className="section-button" onClick={() => onNavigate(tile.kind)}>
                <SectionIcon kind={tile.kind} />
                <span>{tile.label}</span>
              </button>
            ))}
          </div>
        </section>
      </div>
    </div>
  );
}
