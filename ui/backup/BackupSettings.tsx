// The data tab of the settings page: where backups go, one-file archives,
// restore from a file or a daily snapshot, and the list of daily snapshots.
import { useCallback, useEffect, useState } from "react";
import { Icon } from "../common/icons";
import { SectionTitle } from "../common/SectionTitle";
import { usePressGuard } from "../common/pressGuard";
import { tipProps } from "../common/pressedTitle";
import { dataFolderPhrase, useDataFolder } from "../common/dataFolder";
import { invoke } from "../data/bridge";
import { defaultBackupZipName, writeBackupZip } from "./archive";
import { listAutoBackups } from "./autoBackup";
import { backupErrorText, baseName, formatBackupSize, formatBackupTime, joinPath } from "./format";
import { getBackupLocation, getOneDriveDir, setBackupDir } from "./location";
import { cancelRestore, commitRestore, prepareRestore } from "./restore";
import { RestorePreparation, type PreparePhase } from "./restorePreparation";
import type { BackupEntry, BackupLocation, RestoreSummary } from "./types";
import "./backupSettings.css";

type Message = { kind: "ok" | "error"; text: string; path?: string };
type Confirmation = { label: string; summary: RestoreSummary };

const archiveFilterName = "lintaVARNO 백업";
const oneDriveFolderName = "lintaVARNO 백업";

/** The warning under the automatic backups, naming the data folder once the core has told it. */
export function dataFolderWarning(folder: string | null): string {
  return `앱을 지우거나 다시 설치할 때 ${dataFolderPhrase(folder)}는 지우지 마세요. 학습 기록이 지워집니다.`;
}

function reveal(path: string): void {
  invoke("opener|reveal_item_in_dir", { path }).catch(() => {});
}

async function askSavePath(location: BackupLocation | null): Promise<string | null> {
  const name = defaultBackupZipName();
  return invoke<string | null>("dialog|save", {
    defaultPath: location ? joinPath(location.path, name) : name,
    filters: [{ name: archiveFilterName, extensions: ["zip"] }],
  });
}

/** One path from the open dialog, starting in the current backup location once it is known. */
async function askOnePath(location: BackupLocation | null, directory: boolean, filters: { name: string; extensions: string[] }[]) {
  const answer = await invoke<string | string[] | null>("dialog|open", {
    multiple: false,
    directory,
    ...(location ? { defaultPath: location.path } : {}),
    filters,
  });
  return Array.isArray(answer) ? (answer[0] ?? null) : answer;
}

const askRestoreFile = (location: BackupLocation | null) =>
  askOnePath(location, false, [{ name: archiveFilterName, extensions: ["zip", "db"] }]);

const askFolder = (location: BackupLocation | null) => askOnePath(location, true, []);

function ConfirmRestore({ confirmation, busy, onCommit, onCancel }: {
  confirmation: Confirmation;
  busy: boolean;
  onCommit: () => void;
  onCancel: () => void;
}) {
  const { label, summary } = confirmation;
  return (
    <div className="restore-confirm" role="alertdialog" aria-label="이 백업으로 되돌릴까요?">
      <div className="row-title">이 백업으로 되돌릴까요?</div>
      <p>
        <b>{label}</b> · 시험 {summary.tests}개 · 풀이 기록 {summary.attempts}회 · Writing·Speaking 기록 {summary.entries}개
      </p>
      <p className="muted">지금 데이터는 자동 백업 폴더에 따로 저장한 뒤 앱이 다시 시작됩니다.</p>
      <div className="toolbar">
        <button type="button" className="btn primary" disabled={busy} onClick={onCommit}>복원하고 다시 시작</button>
        <button type="button" className="btn" disabled={busy} onClick={onCancel}>취소</button>
      </div>
    </div>
  );
}

/** Shown while a backup is being staged and checked, with the way to stop it. */
function PreparingRestore({ phase, onCancel }: { phase: PreparePhase; onCancel: () => void }) {
  if (phase === "idle") return null;
  const cancelling = phase === "cancelling";
  return (
    <div className="restore-preparing">
      <span className="muted" role="status">{cancelling ? "복원 준비를 멈추는 중입니다…" : "백업을 확인하는 중입니다…"}</span>
      <button type="button" className="btn" disabled={cancelling} onClick={onCancel}>취소</button>
    </div>
  );
}

function AutoBackupList({ entries, busy, onRestore }: { entries: BackupEntry[]; busy: boolean; onRestore: (e: BackupEntry) => void }) {
  if (entries.length === 0) return <p className="muted">아직 자동 백업이 없습니다.</p>;
  return (
    <>
      <div className="backup-rows">
        {entries.map((entry) => (
          <div className="backup-row" key={entry.path}>
            <div>
              <div className="row-title">{formatBackupTime(entry.modified)}</div>
              <div className="muted">{formatBackupSize(entry.bytes)}</div>
            </div>
            <button type="button" className="btn" disabled={busy} onClick={() => onRestore(entry)}>이 시점으로 되돌리기</button>
          </div>
        ))}
      </div>
      <button type="button" className="link-btn" onClick={() => reveal(entries[0].path)}> 자동 백업 폴더 열기</button>
    </>
  );
}

export function BackupSettings() {
  const [autoBackups, setAutoBackups] = useState<BackupEntry[]>([]);
  const [message, setMessage] = useState<Message | null>(null);
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [location, setLocation] = useState<BackupLocation | null>(null);
  const [oneDrive, setOneDrive] = useState<string | null>(null);
  const [preparePhase, setPreparePhase] = useState<PreparePhase>("idle");
  const [preparation] = useState(() => new RestorePreparation(setPreparePhase));
  const dataFolder = useDataFolder();
  const press = usePressGuard();
  const busy = press.busy;

  const refresh = useCallback(async () => {
    const [list, place] = await Promise.all([
      listAutoBackups().catch(() => [] as BackupEntry[]),
      getBackupLocation().catch(() => null),
    ]);
    setAutoBackups(list);
    setLocation(place);
  }, []);

  useEffect(() => {
    getOneDriveDir().then(setOneDrive, () => setOneDrive(null));
    void refresh();
  }, [refresh]);

  /** Runs one action at a time: busy while it runs, its failure shown in words. */
  const run = (task: () => Promise<void>) =>
    press.run(async () => {
      setMessage(null);
      try {
        await task();
      } catch (error) {
        setMessage({ kind: "error", text: backupErrorText(error) });
      }
    });

  const writeArchive = () =>
    run(async () => {
      const dest = await askSavePath(location);
      if (!dest) return;
      const entry = await writeBackupZip(dest);
      setMessage({ kind: "ok", text: `백업 파일을 만들었습니다 (${formatBackupSize(entry.bytes)}).`, path: entry.path });
    });

  /** Stages `source`. A new staging replaces any earlier staged copy, so its confirmation goes at once. */
  const stage = async (source: string, label: string) => {
    setConfirmation(null);
    setConfirmation({ label, summary: await preparation.track(() => prepareRestore(source)) });
  };

  const restoreFromFile = () =>
    run(async () => {
      const path = await askRestoreFile(location);
      if (path) await stage(path, baseName(path));
    });

  const restoreFromSnapshot = (entry: BackupEntry) => run(() => stage(entry.path, formatBackupTime(entry.modified)));

  const confirmRestore = () => run(commitRestore);
  const cancelPending = () =>
    run(async () => {
      await cancelRestore();
      setConfirmation(null);
    });

  const storeChoice = async (folder: string | null, place: string) => {
    await setBackupDir(folder);
    await refresh();
    setMessage({ kind: "ok", text: `${place}에 오늘 백업을 저장했습니다. 앞으로 자동 백업도 이곳에 저장됩니다.` });
  };
  const choose = (folder: string | null, place: string) => run(() => storeChoice(folder, place));

  const pickFolder = () =>
    run(async () => {
      const folder = await askFolder(location);
      if (folder) await storeChoice(folder, "고른 폴더");
    });

  return (
    <div className="backup-settings">
      <SectionTitle title="백업 위치"
        hint="학습 기록과 문제 세트, 음성, 답안과 첨삭은 모두 이 PC에만 있습니다. OneDrive처럼 동기화되는 폴더나 USB를 고르면 PC가 바뀌어도 백업이 남습니다. 지난 백업은 원래 폴더에 그대로 둡니다." />
      {location && (
        <div className="backup-location">
          <div>
            <div className="row-title backup-path">{location.path}</div>
            <div className="muted">
              {location.custom ? "직접 고른 폴더" : "기본 위치 (문서 › lintaVARNO 백업)"} · 자동 백업 · 녹음 사본
            </div>
          </div>
          <button type="button" className="btn ghost" {...tipProps("폴더 열기")} aria-label="폴더 열기" onClick={() => reveal(location.path)}>
            <Icon name="folder" />
          </button>
        </div>
      )}
      {location?.fallback && <p className="warning">고른 백업 폴더를 지금 쓸 수 없어 기본 위치에 대신 저장하고 있습니다.</p>}
      <div className="toolbar">
        {oneDrive && (
          <button type="button" className="btn" disabled={busy} onClick={() => void choose(joinPath(oneDrive, oneDriveFolderName), "OneDrive")}>
            {" "}OneDrive에 저장
          </button>
        )}
        <button type="button" className="btn" disabled={busy} onClick={() => void pickFolder()}> 다른 폴더 고르기</button>
        {location?.custom && (
          <button type="button" className="btn" disabled={busy} onClick={() => void choose(null, "기본 위치")}> 기본 위치로</button>
        )}
      </div>

      <SectionTitle title="백업 파일" />
      <div className="toolbar">
        <button type="button" className="btn primary" disabled={busy} {...tipProps("모든 데이터를 .zip 하나로 저장합니다.")} onClick={() => void writeArchive()}>
          {" "}백업 파일 만들기
        </button>
        <button type="button" className="btn" disabled={busy} onClick={() => void restoreFromFile()}> 백업에서 복원</button>
      </div>
      {message && (
        <p className={message.kind === "ok" ? "success" : "error"} role="status">
          {message.text}
          {message.path && (
            <button type="button" className="link-btn" onClick={() => reveal(message.path!)}> 폴더 열기</button>
          )}
        </p>
      )}
      <PreparingRestore phase={preparePhase} onCancel={() => preparation.cancel()} />
      {confirmation && (
        <ConfirmRestore confirmation={confirmation} busy={busy} onCommit={() => void confirmRestore()} onCancel={() => void cancelPending()} />
      )}

      <SectionTitle title="자동 백업"
        hint="Speaking 녹음은 새로 생길 때마다 함께 복사합니다(다시 만들 수 있는 Listening 음성은 제외). 앱을 지우거나 다시 설치해도 백업 위치에 남습니다.">
        <span className="muted"> · 앱을 켤 때 하루 한 번 · 최근 7일 보관</span>
      </SectionTitle>
      <p className="warning">{dataFolderWarning(dataFolder)}</p>
      <AutoBackupList entries={autoBackups} busy={busy} onRestore={(entry) => void restoreFromSnapshot(entry)} />
    </div>
  );
}
