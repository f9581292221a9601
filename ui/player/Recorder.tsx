// The spoken-answer recorder: idle → recording (a counter up to the task's
// limit) → recorded (listen in the page's own player, record again, or save
// and evaluate).
import { useEffect, useRef, useState } from "react";
import { errorText } from "../common/errorText";
import { usePressGuard } from "../common/pressGuard";
import type { AudioClip } from "../data/audio";
import { wavSeconds } from "../data/clipLength";
import { ClipPlayer } from "./AudioPlayer";
import { startCapture, type Capture } from "./recorderCapture";
import { formatMinSec, isInterviewTask, isListenAndRepeatTask, recordingLimitSeconds } from "./taskHelpers";
import { tickMs } from "./timer";
import { toMonoWav, type WavRecording } from "./wav";

export const conversionFailedText = "녹음을 처리하지 못했습니다. 다시 녹음해 주십시오.";

export interface RecorderProps {
  /** The task title. */
  part: string;
  busy: boolean;
  /** Resolves whether the take's entry was stored; a stored take is not offered again. */
  onSubmit: (recording: WavRecording) => Promise<boolean>;
}

type Phase = { name: "idle" } | { name: "starting" } | { name: "recording"; seconds: number } | { name: "stopping" } | { name: "recorded"; take: WavRecording; clip: AudioClip };

function idleHint(part: string): string {
  if (isInterviewTask(part)) return "실제 시험처럼 준비 시간 없이 45초 동안 답합니다. 시간이 되면 자동으로 멈춥니다.";
  if (isListenAndRepeatTask(part)) return "들은 문장을 그대로 따라 말하세요. 15초가 지나면 자동으로 멈춥니다.";
  return "1분까지 녹음합니다.";
}

const MicIcon = () => (
  <svg className="icon" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2}
    strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <rect x="9" y="2" width="6" height="12" rx="3" />
    <path d="M5 10a7 7 0 0 0 14 0M12 17v4" />
  </svg>
);

/** The take's object URL, revoked when replaced or when the recorder goes. */
function useTakeUrl() {
  const current = useRef<string | null>(null);
  const replace = (url: string | null) => {
    if (current.current) URL.revokeObjectURL(current.current);
    current.current = url;
  };
  useEffect(() => () => replace(null), []);
  return replace;
}

/** Sends a take once: a press while it is being sent does nothing, and a take whose entry was stored is not offered again. */
function useSubmitOnce(onSubmit: (take: WavRecording) => Promise<boolean>) {
  const press = usePressGuard();
  const [sent, setSent] = useState<WavRecording | null>(null);
  const submit = (take: WavRecording) =>
    press.run(async () => {
      if (sent !== take && (await onSubmit(take))) setSent(take);
    });
  return { submit, sending: press.busy, isSent: (take: WavRecording) => sent === take };
}

export function Recorder({ part, busy, onSubmit }: RecorderProps) {
  const [phase, setPhase] = useState<Phase>({ name: "idle" });
  const [error, setError] = useState("");
  const capture = useRef<Capture | null>(null);
  const replaceUrl = useTakeUrl();
  const [rate, setRate] = useState(1);
  const once = useSubmitOnce(onSubmit);
  const limit = recordingLimitSeconds(part);
  // A take handed over for storing stays shown, but its player starts anew,
  // letting go of the sound it held; a later play loads the take again.
  const [handovers, setHandovers] = useState(0);
  useEffect(() => {
    if (busy) setHandovers((n) => n + 1);
  }, [busy]);

  // Leaving the screen stops a running recording and releases the microphone,
  // also one still opening (startCapture releases it once it opens).
  const left = useRef<AbortController | null>(null);
  useEffect(() => {
    const leaving = new AbortController();
    left.current = leaving;
    return () => {
      leaving.abort();
      capture.current?.abandon();
    };
  }, []);

  const stop = async () => {
    const running = capture.current;
    if (!running) return;
    capture.current = null;
    setPhase({ name: "stopping" });
    const leaving = left.current?.signal;
    try {
      const pcm = await running.stop();
      const take = await toMonoWav(pcm.blocks, pcm.rate);
      // A recorder that went meanwhile makes no URL that nothing would revoke.
      if (leaving?.aborted) return;
      const url = URL.createObjectURL(new Blob([take.wav.slice().buffer], { type: "audio/wav" }));
      replaceUrl(url);
      // The length comes from the WAV's header, so the player shows it before any play.
      setPhase({ name: "recorded", take, clip: { url, seconds: wavSeconds(take.wav) } });
    } catch {
      setError(conversionFailedText);
      setPhase({ name: "idle" });
    }
  };
  const stopRef = useRef(stop);
  stopRef.current = stop;

  const recording = phase.name === "recording";
  useEffect(() => {
    if (!recording) return;
    const timer = setInterval(() => {
      setPhase((p) => (p.name === "recording" ? { name: "recording", seconds: p.seconds + 1 } : p));
    }, tickMs);
    return () => clearInterval(timer);
  }, [recording]);
  const seconds = phase.name === "recording" ? phase.seconds : 0;
  useEffect(() => {
    if (recording && seconds >= limit) void stopRef.current();
  }, [recording, seconds, limit]);

  const start = async () => {
    setError("");
    setPhase({ name: "starting" });
    const leaving = left.current?.signal;
    try {
      capture.current = await startCapture(leaving);
      setPhase({ name: "recording", seconds: 0 });
    } catch (e) {
      if (leaving?.aborted) return;
      setError(errorText(e));
      setPhase({ name: "idle" });
    }
  };

  const discard = () => {
    replaceUrl(null);
    setPhase({ name: "idle" });
  };

  return (
    <div className="recorder" data-phase={phase.name}>
      {(phase.name === "idle" || phase.name === "starting") && (
        <div className="recorder-row">
          <button type="button" className="btn primary rec-start" disabled={phase.name === "starting"} onClick={() => void start()}>
            <MicIcon /> 녹음 시작
          </button>
          <span className="muted">{idleHint(part)}</span>
        </div>
      )}
      {(phase.name === "recording" || phase.name === "stopping") && (
        <div className="recorder-row">
          <span className="rec-dot" aria-hidden="true" />
          <span className="rec-count">{formatMinSec(seconds)}</span>
          <span className="muted">/ {formatMinSec(limit)}</span>
          <div className="rec-bar">
            <div style={{ width: `${Math.min(100, (seconds / limit) * 100)}%` }} />
          </div>
          <button type="button" className="btn rec-stop" disabled={phase.name === "stopping"} onClick={() => void stop()}>
            <span className="rec-square" aria-hidden="true" /> 멈춤
          </button>
        </div>
      )}
      {phase.name === "recorded" && (
        <>
          <ClipPlayer key={handovers} url={phase.clip.url} seconds={phase.clip.seconds} rate={rate} onRate={setRate} />
          <div className="recorder-row">
            <button type="button" className="btn rec-again" disabled={busy} onClick={discard}>
              <MicIcon /> 다시 녹음
            </button>
            <button type="button" className="btn primary rec-submit" disabled={busy || once.sending || once.isSent(phase.take)}
              onClick={() => void once.submit(phase.take)}>
              {busy ? "평가 중…" : "저장하고 AI 평가"}
            </button>
          </div>
        </>
      )}
      {error !== "" && <p className="error">{error}</p>}
    </div>
  );
}
