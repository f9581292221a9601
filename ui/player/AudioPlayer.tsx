// Plays archived audio, and through `ClipPlayer` any clip held as an object
// URL (the recorder's take before it is sent). A media element cannot play the
// app scheme, so archived bytes come through `read_audio` and play from a Blob
// object URL. The player draws its own controls: WebKitGTK's native ones show
// no length and no seek bar until the clip has played, while the length read
// from the bytes (or the element's metadata) is known as soon as the clip is
// loaded. The element loads nothing before the first press of play: a clip
// loaded ahead holds a paused stream on the sound server, and under PulseAudio
// such a stream counts its waiting time as played, so the first press then
// stays silent for as long as the player had been shown.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { errorText } from "../common/errorText";
import { SegmentedChoice } from "../common/SegmentedTabs";
import { tipProps, usePressedTitle } from "../common/pressedTitle";
import { useStaleGuard } from "../common/staleGuard";
import { isArchivedAudioName, saveAudioAs } from "../data/audio";
import { leaseAudioClip } from "./audioUrls";
import { useMediaRelease, usePlayback, type Playback } from "./mediaPlayback";
import { holdSoundPath } from "./soundPath";
import { formatMinSec } from "./taskHelpers";
import { DownloadIcon } from "../common/controlIcons";
import "./audioPlayer.css";

export const playbackRates: readonly number[] = [0.75, 1, 1.25, 1.5];
const rateChoices = playbackRates.map((r) => ({ id: r, label: `${r}×` }));

const skipSeconds = 5;

function StrokeIcon({ children }: { children: ReactNode }) {
  return (
    <svg className="icon" width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

const CounterClockwiseIcon = () => (
  <StrokeIcon>
    <path d="M4 12a8 8 0 1 0 2.6-5.9" />
    <path d="M4 4v4.5h4.5" />
  </StrokeIcon>
);

const ClockwiseIcon = () => (
  <StrokeIcon>
    <path d="M20 12a8 8 0 1 1-2.6-5.9" />
    <path d="M20 4v4.5h-4.5" />
  </StrokeIcon>
);

/** What the player shows for one source; a state of an older source is never shown. */
interface Loaded {
  source: string;
  url: string | null;
  /** The length read from the clip's bytes, until the media element states its own. */
  seconds: number | null;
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

function useAudioClip(source: string): Loaded {
  const empty: Loaded = { source, url: null, seconds: null, error: null };
  const [loaded, setLoaded] = useState<Loaded>(empty);
  const beginLease = useStaleGuard();
  useEffect(() => {
    const lease = leaseAudioClip(source);
    const isCurrent = beginLease();
    lease.clip.then(
      ({ url, seconds }) => isCurrent() && setLoaded({ source, url, seconds, error: null }),
      (e) => isCurrent() && setLoaded({ source, url: null, seconds: null, error: errorText(e) }),
    );
    return () => lease.release();
  }, [source, beginLease]);
  return loaded.source === source ? loaded : empty;
}

const PlayIcon = () => (
  <StrokeIcon>
    <path d="M7 4.5v15l12-7.5z" fill="currentColor" />
  </StrokeIcon>
);

const PauseIcon = () => (
  <StrokeIcon>
    <path d="M8 5v14M16 5v14" strokeWidth={3} />
  </StrokeIcon>
);

/** Play and pause, the position and length as m:ss, and a seek slider over the whole clip. */
function PlayControls({ playback }: { playback: Playback }) {
  const { playing, position, length } = playback.clock;
  const label = playing ? "일시 정지" : "재생";
  const shown = length === null ? position : Math.min(position, length);
  return (
    <div className="audio-controls">
      <button type="button" className="btn play-toggle" {...tipProps(label)} aria-label={label} onClick={playback.toggle}>
        {playing ? <PauseIcon /> : <PlayIcon />}
      </button>
      <span className="audio-time">
        <span className="audio-position">{formatMinSec(shown)}</span> / <span className="audio-length">{length === null ? "-:--" : formatMinSec(length)}</span>
      </span>
      <input
        type="range"
        className="audio-seek"
        aria-label="재생 위치"
        min={0}
        max={length ?? 0}
        step={0.1}
        value={shown}
        disabled={length === null}
        onChange={(e) => playback.seek(Number(e.target.value))}
      />
    </div>
  );
}

export interface ClipPlayerProps {
  /** The playable object URL; the owner revokes it. */
  url: string;
  /** The length read from the clip's bytes, until the media element states its own. */
  seconds: number | null;
  rate: number;
  onRate: (rate: number) => void;
  /** Buttons of the owner, between the skips and the speeds. */
  tools?: ReactNode;
  /** A line of the owner below the toolbar. */
  note?: ReactNode;
}

/** A playable clip with the page's own controls: play, position, length and seek, the skips and the speeds. */
export function ClipPlayer({ url, seconds, rate, onRate, tools, note }: ClipPlayerProps) {
  const audio = useRef<HTMLAudioElement>(null);
  useMediaRelease(audio, url);
  const playback = usePlayback(audio, url, seconds);
  useEffect(() => holdSoundPath(), []);

  useEffect(() => {
    const element = audio.current;
    if (!element) return;
    // Loading a source resets the speed to the default one, so both are set.
    element.defaultPlaybackRate = rate;
    element.playbackRate = rate;
  }, [rate, url]);

  return (
    <div className="audio-player">
      {/* A new element for each clip, so none starts out loading. */}
      <audio key={url} ref={audio} preload="none" src={url} />
      <PlayControls playback={playback} />
      <div className="toolbar">
        <button type="button" className="btn" title="5초 뒤로" onClick={() => playback.skip(-skipSeconds)}>
          <CounterClockwiseIcon /> 5초
        </button>
        <button type="button" className="btn" title="5초 앞으로" onClick={() => playback.skip(skipSeconds)}>
          5초 <ClockwiseIcon />
        </button>
        <span className="spacer" />
        {tools}
        <SegmentedChoice small choices={rateChoices} current={rate} onPick={onRate} />
      </div>
      {note}
    </div>
  );
}

export function AudioPlayer({ source }: { source: string }) {
  const loaded = useAudioClip(source);
  const { saving, savedPath, error: saveError, save } = useSaveAs(source);
  const url = loaded.url;
  const error = loaded.error ?? saveError;
  const [rate, setRate] = useState(1);
  const saveTip = usePressedTitle("이 음성을 MP3 파일로 저장");
  // Opened while the clip loads, so the sound server's path has drained by the first press.
  useEffect(() => holdSoundPath(), []);

  if (error !== null) return <p className="error">음성을 불러오지 못했습니다: {error}</p>;
  if (url === null) {
    return <p className="muted">음성을 불러오는 중입니다. 처음 재생할 때 한 번 내려받아 보관하므로 잠시 걸릴 수 있습니다.</p>;
  }
  const saveButton = isArchivedAudioName(source) && (
    <button type="button" className="btn save-audio" {...saveTip} disabled={saving} onClick={save}>
      <DownloadIcon /> {saving ? "저장 중…" : "MP3 저장"}
    </button>
  );
  return (
    <ClipPlayer url={url} seconds={loaded.seconds} rate={rate} onRate={setRate} tools={saveButton}
      note={savedPath !== null && <p className="muted">저장했습니다: {savedPath}</p>} />
  );
}
