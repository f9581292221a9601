// The import page: open a set file, see its summary and warnings, store it.
// Every text from the file is shown as plain text.
import { useEffect, useState, type ReactNode } from "react";
import { errorText } from "../common/errorText";
import { usePressGuard } from "../common/pressGuard";
import { useStaleGuard, type IsCurrent } from "../common/staleGuard";
import { Icon } from "../common/icons";
import {
  allReusedMessage,
  importSetFile,
  pickSetFile,
  readSetFile,
  setFileHeading,
  setFileSummaryLine,
  verificationSummary,
  type OpenedSetFile,
} from "./importSetFile";
import "./import.css";

function LineIcon({ children }: { children: ReactNode }) {
  return (
    <svg className="icon" width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

const DownloadIcon = () => (
  <LineIcon>
    <path d="M12 4v11M7.5 10.5 12 15l4.5-4.5" />
    <path d="M4.5 16.5V20h15v-3.5" />
  </LineIcon>
);

const ShieldCheckIcon = () => (
  <LineIcon>
    <path d="M12 3 4.5 6v5.5c0 4.5 3.2 8 7.5 9.5 4.3-1.5 7.5-5 7.5-9.5V6z" />
    <path d="m8.8 12 2.3 2.3 4.3-4.6" />
  </LineIcon>
);

type Action = "open" | "save";

export interface SetFileImportProps {
  /** Opens a stored set. */
  onImported: (id: number) => void;
  /** Opens a stored exam. */
  onImportedExam: (id: number) => void;
  /** A set file to open at once. */
  path?: string | null;
  /** Changes with every hand-over of `path`: the file is read afresh each time, the same path included. */
  handOver?: number;
}

function VerificationBox({ opened }: { opened: OpenedSetFile }) {
  const summary = verificationSummary(opened.manifest);
  if (!summary) return null;
  return (
    <div className="verify-box">
      <ShieldCheckIcon /> <b>{summary.heading}</b>
      {summary.lines.map((line, i) => (
        <p key={i}>{line}</p>
      ))}
    </div>
  );
}

function OpenedFileCard({ opened, action, onSave }: { opened: OpenedSetFile; action: Action | null; onSave: () => void }) {
  return (
    <div className="task-card import-card">
      <h2 className="section-title">{setFileHeading(opened.manifest)}</h2>
      <p className="muted">{setFileSummaryLine(opened.manifest)}</p>
      <VerificationBox opened={opened} />
      {opened.warnings.map((warning, i) => (
        <p key={i} className="muted import-warning">
          주의: {warning}
        </p>
      ))}
      <button type="button" className="btn primary" disabled={action !== null} onClick={onSave}>
        <DownloadIcon /> {action === "save" ? "저장 중…" : "라이브러리에 저장"}
      </button>
    </div>
  );
}

export function SetFileImport({ onImported, onImportedExam, path, handOver }: SetFileImportProps) {
  const [opened, setOpened] = useState<OpenedSetFile | null>(null);
  const [action, setAction] = useState<Action | null>(null);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  // Only the newest action may change the page: a file handed over while an
  // older one is still being read replaces it.
  const beginAction = useStaleGuard();
  // A press while an open or a save runs does nothing; a file handed over by a
  // second launch is no press and still replaces what is being read.
  const press = usePressGuard();

  async function run(kind: Action, work: (isCurrent: IsCurrent) => Promise<void>): Promise<void> {
    const isCurrent = beginAction();
    setAction(kind);
    setError("");
    setSuccess("");
    try {
      await work(isCurrent);
    } catch (e) {
      if (isCurrent()) setError(errorText(e));
    } finally {
      if (isCurrent()) setAction(null);
    }
  }

  useEffect(() => {
    if (!path) return;
    void run("open", async (isCurrent) => {
      const file = await readSetFile(path);
      if (isCurrent()) setOpened(file);
    });
    // `run` reads only the guard and state setters, so the hand-over alone decides.
  }, [path, handOver]);

  const open = () =>
    press.run(() =>
      run("open", async (isCurrent) => {
        const file = await pickSetFile();
        if (file && isCurrent()) setOpened(file);
      }),
    );

  const save = () => {
    if (!opened) return;
    void press.run(() => run("save", async () => {
      const result = await importSetFile(opened);
      setOpened(null);
      if (result.reused === result.testIds.length) setSuccess(allReusedMessage);
      if (result.examId === null) onImported(result.testIds[0]);
      else onImportedExam(result.examId);
    }));
  };

  return (
    <div className="set-file-import">
      <div className="accent-row wrap">
        <button type="button" className="btn primary" disabled={action !== null} onClick={() => void open()}>
          <Icon name="folder" size={14} /> {action === "open" ? "읽는 중…" : "세트 파일 열기 (.vrno)"}
        </button>
      </div>
      {opened && <OpenedFileCard opened={opened} action={action} onSave={save} />}
      {success !== "" && <p className="success">{success}</p>}
      {error !== "" && <p className="error">{error}</p>}
    </div>
  );
}

export interface ImportPageProps {
  onImported: (id: number) => void;
  onImportedExam: (id: number) => void;
  openPath: string | null | undefined;
  handOver?: number;
}

export function ImportPage({ onImported, onImportedExam, openPath, handOver }: ImportPageProps) {
  return (
    <section className="content import-page">
      <h1>세트 파일 열기</h1>
      <SetFileImport onImported={onImported} onImportedExam={onImportedExam} path={openPath} handOver={handOver} />
    </section>
  );
}
