// Plays archived audio. A media element cannot play the app scheme, so the
// bytes come through `read_audio` and play from a Blob object URL.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { errorText } from "../common/errorText";
import { SegmentedChoice } from "../common/SegmentedTabs";
import { usePressedTitle } from "../common/pressedTitle";
import { useStaleGuard } from "../common/staleGuard";
import { isArchivedAudioName, saveAudioAs } from "../data/audio";
import { leaseAudioUrl } from "./audioUrls";
import { DownloadIcon } from "../common/controlIcons";
import "./audioPlayer.css";

export const playbackRates: readonly number[] = [0.75, 1, 1.25, 1.5];
const rateChoices = playbackRates.map((r) => ({ id: r, label: `${r}×` }));

const skipSeconds = 5;

function ArrowIcon({ children }: { children: ReactNode }) {
  return (
    <svg className="icon" width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

const CounterClockwiseIcon = () => (
  <ArrowIcon>
    <path d="M4 12a8 8 0 1 0 2.6-5.9" />
    <path d="M4 4v4.5h4.5" />
  </ArrowIcon>
);

const ClockwiseIcon = () => (
  <ArrowIcon>
    <path d="M20 12a8 8 0 1 1-2.6-5.9" />
    <path d="M20 4v4.5h-4.5" />
  </ArrowIcon>
);

/** What the player shows for one source; a state of an older source is never shown. */
interface Loaded {
  source: string;
  url: string | null;
  error: string | null;
}

/** Saving a copy: the running flag, the last saved path and a save failure (shown for its source only). */
function useSaveAs(source: string) {
  const [saving, setSaving] = useState(false);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [failure, setFailure] = useState<{ source: string; message: string } | null>(null);
  const save = async () => {
    setSaving(true);
    setSavedPath(null);
    try {
      const path = await saveAudioAs(source, "listening");
      if (path !== null) setSavedPath(path);
    } catch (e) {
      setFailure({ source, message: errorText(e) });
    } finally {
      setSaving(false);
    }
  };
  return { saving, savedPath, error: failure?.source === source ? failure.message : null, save };
}

function useAudioUrl(source: string): Loaded {
  const [loaded, setLoaded] = useState<Loaded>({ source, url: null, error: null });
  const beginLease = useStaleGuard();
  useEffect(() => {
    const lease = leaseAudioUrl(source);
    const isCurrent = beginLease();
    lease.url.then(
      (url) => isCurrent() && setLoaded({ source, url, error: null }),
      (e) => isCurrent() && setLoaded({ source, url: null, error: errorText(e) }),
    );
    return () => lease.release();
  }, [source, beginLease]);
  return loaded.source === source ? loaded : { source, url: null, error: null };
}

/**
 * WebKitGTK's native controls show no length and no seek bar until the clip
 * has played; a silent start, stopped and rewound as soon as it plays, shows
 * them at once and readies the first real play.
 */
function usePrimedControls(audio: RefObject<HTMLAudioElement | null>, url: string | null): void {
  useEffect(() => {
    const element = audio.current;
    if (!element || url === null) return;
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      element.pause();
      if (element.currentTime < 0.5) element.currentTime = 0;
      element.muted = false;
    };
    const start = () => {
      element.muted = true;
      element.addEventListener("playing", finish, { once: true });
      element.play().catch(() => {
        done = true;
        element.muted = false;
      });
    };
    if (element.readyState >= HTMLMediaElement.HAVE_METADATA) start();
    else element.addEventListener("loadedmetadata", start, { once: true });
    return () => {
      element.removeEventListener("loadedmetadata", start);
      element.removeEventListener("playing", finish);
      if (!done) element.muted = false;
    };
  }, [audio, url]);
}

export function AudioPlayer({ source }: { source: string }) {
  const loaded = useAudioUrl(source);
  const { saving, savedPath, error: saveError, save } = useSaveAs(source);
  const url = loaded.url;
  const error = loaded.error ?? saveError;
  const [rate, setRate] = useState(1);
  const saveTip = usePressedTitle("이 음성을 MP3 파일로 저장");
  const audio = useRef<HTMLAudioElement>(null);
  usePrimedControls(audio, url);

  useEffect(() => {
    const element = audio.current;
    if (!element) return;
    // Loading a source resets the speed to the default one, so both are set.
    element.defaultPlaybackRate = rate;
    element.playbackRate = rate;
  }, [rate, url]);

  const skip = (seconds: number) => {
    const element = audio.current;
    if (element) element.currentTime = Math.max(0, element.currentTime + seconds);
  };

  if (error !== null) return <p className="error">음성을 불러오지 못했습니다: {error}</p>;
  if (url === null) {
    return <p className="muted">음성을 불러오는 중입니다. 처음 재생할 때 한 번 내려받아 보관하므로 잠시 걸릴 수 있습니다.</p>;
  }
  return (
    <div className="audio-player">
      <audio ref={audio} controls preload="auto" src={url} />
      <div className="toolbar">
        <button type="button" className="btn" title="5초 뒤로" onClick={() => skip(-skipSeconds)}>
          <CounterClockwiseIcon /> 5초
        </button>
        <button type="button" className="btn" title="5초 앞으로" onClick={() => skip(skipSeconds)}>
          5초 <ClockwiseIcon />
        </button>
        <span className="spacer" />
        {isArchivedAudioName(source) && (
          <button type="button" className="btn save-audio" {...saveTip} disabled={saving} onClick={save}>
            <DownloadIcon /> {saving ? "저장 중…" : "MP3 저장"}
          </button>
        )}
        <SegmentedChoice small choices={rateChoices} current={rate} onPick={setRate} />
      </div>
      {savedPath !== null && <p className="muted">저장했습니다: {savedPath}</p>}
    </div>
  );
}
