// A button that reads a script aloud with the installed English voices.
import { useEffect, useRef, useState } from "react";
import { hasSpeechSynthesis, speakLines, splitScriptLines } from "./scriptReading";
import { SpeakerIcon, StopIcon } from "../common/controlIcons";
import { tipProps } from "../common/pressedTitle";

export function SpeakButton({ text, label = "듣기" }: { text: string; label?: string }) {
  const [speaking, setSpeaking] = useState(false);
  const stopRef = useRef<(() => void) | null>(null);

  const stop = () => {
    stopRef.current?.();
    stopRef.current = null;
    setSpeaking(false);
  };

  // A new text or leaving the screen ends the reading.
  useEffect(() => stop, [text]);

  if (!hasSpeechSynthesis()) return <p className="sub">이 PC에서는 음성 읽기를 쓸 수 없습니다.</p>;

  if (speaking) {
    return (
      <button type="button" className="btn speak-btn" onClick={stop}>
        <StopIcon /> 멈춤
      </button>
    );
  }
  const start = () => {
    stopRef.current?.();
    setSpeaking(true);
    stopRef.current = speakLines(splitScriptLines(text), () => {
      stopRef.current = null;
      setSpeaking(false);
    });
  };
  return (
    <button type="button" className="btn primary speak-btn" {...tipProps("설치된 영어 음성으로 읽어 줍니다")} onClick={start}>
      <SpeakerIcon /> {label}
    </button>
  );
}
