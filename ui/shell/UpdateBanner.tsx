// Offers a newer release once per start: install and restart, or later.
import { useEffect, useState } from "react";
import { afterNextPaint } from "../common/afterPaint";
import { errorText } from "../common/errorText";
import { checkForUpdate, installUpdate, type UpdateProgress, type UpdateRecord } from "./update";

export function UpdateBanner() {
  const [update, setUpdate] = useState<UpdateRecord | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState<UpdateProgress>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let mounted = true;
    // The check waits for the first frame; the banner is not part of it.
    const cancel = afterNextPaint(() =>
      checkForUpdate().then(
        (found) => {
          if (mounted) setUpdate(found);
        },
        (e) => console.warn("update check failed", e),
      ),
    );
    return () => {
      mounted = false;
      cancel();
    };
  }, []);

  if (!update || dismissed) return null;

  const install = () => {
    setError(null);
    setProgress(null);
    setInstalling(true);
    installUpdate(update, setProgress).catch((e) => {
      setError(errorText(e));
      setInstalling(false);
    });
  };
  const later = () => {
    update.close().catch(() => {});
    setDismissed(true);
  };

  return (
    <div className="floating-notice update-banner" role="status">
      <p className="update-text">
        <strong>새 버전이 나왔습니다</strong> ({update.version}). 지금 쓰는 버전은 {update.currentVersion}입니다.
      </p>
      {installing && <p className="update-progress">내려받는 중{progress === null ? "…" : ` ${progress}%`}</p>}
      {error !== null && <p className="update-error">{error}</p>}
      <div className="notice-actions">
        <button type="button" className="btn primary" disabled={installing} onClick={install}>
          설치하고 다시 시작
        </button>
        <button type="button" className="btn" disabled={installing} onClick={later}>
          나중에
        </button>
      </div>
    </div>
  );
}
