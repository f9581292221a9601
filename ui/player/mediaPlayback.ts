// Play, pause and seek of an audio element that loads nothing before its first
// play, and what its controls show: the play state, the position and the length.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { releaseMedia } from "../common/mediaRelease";

export interface Clock {
  playing: boolean;
  position: number;
  /** The element's own length once it states a finite one, else the length read from the bytes. */
  length: number | null;
}

export interface Playback {
  clock: Clock;
  /** Plays from the position shown, or pauses. */
  toggle(): void;
  /** Moves to `seconds` (at least 0) and shows it at once. */
  seek(seconds: number): void;
  /** Moves by `seconds` from where it is now. */
  skip(seconds: number): void;
}

const clockEvents = ["loadedmetadata", "durationchange", "timeupdate", "seeked", "play", "pause", "ended", "emptied"];

/**
 * Lets go of the element's media when its clip changes or the player goes, so
 * a clip that was played leaves no stream on the sound server behind it. The
 * markup gives the element its clip; an effect run again on the same element
 * (React's strict mode runs each one twice) gives a released element its clip
 * back.
 */
export function useMediaRelease(audio: RefObject<HTMLAudioElement | null>, url: string): void {
  useEffect(() => {
    const element = audio.current;
    if (!element) return;
    if (!element.hasAttribute("src")) element.src = url;
    return () => releaseMedia(element);
  }, [audio, url]);
}

/**
 * The element's state from its own events. The length never waits for a play:
 * it comes from the bytes at once and from the element's metadata when that
 * arrives. A seek before the first play is kept here, not given to the element:
 * WebKitGTK does not always start a play from a position set on an element
 * that has loaded nothing (with no sound server the play then never moves), so
 * the first play loads the clip, seeks there and then plays.
 */
export function usePlayback(audio: RefObject<HTMLAudioElement | null>, url: string | null, bytesLength: number | null): Playback {
  const [clock, setClock] = useState<Clock>({ playing: false, position: 0, length: bytesLength });
  const startAt = useRef<number | null>(null);
  // The clip the clock and the kept seek belong to: a seek made as soon as the
  // controls show, before the effect below has run, belongs to this clip too.
  const clockClip = useRef({ url, bytesLength });
  const read = useCallback(() => {
    const element = audio.current;
    if (!element) return;
    const stated = Number.isFinite(element.duration) && element.duration > 0 ? element.duration : null;
    const position = startAt.current ?? element.currentTime;
    setClock({ playing: !element.paused && !element.ended, position, length: stated ?? bytesLength });
  }, [audio, bytesLength]);
  useEffect(() => {
    const element = audio.current;
    if (clockClip.current.url !== url || clockClip.current.bytesLength !== bytesLength) {
      clockClip.current = { url, bytesLength };
      startAt.current = null;
      setClock({ playing: false, position: 0, length: bytesLength });
    }
    if (!element || url === null) return;
    for (const event of clockEvents) element.addEventListener(event, read);
    read();
    return () => {
      for (const event of clockEvents) element.removeEventListener(event, read);
    };
  }, [audio, url, bytesLength, read]);

  const seek = (seconds: number) => {
    const element = audio.current;
    if (!element) return;
    const to = Math.max(0, seconds);
    if (element.readyState === HTMLMediaElement.HAVE_NOTHING) startAt.current = to;
    else element.currentTime = to;
    read();
  };
  const skip = (seconds: number) => seek((startAt.current ?? audio.current?.currentTime ?? 0) + seconds);
  const toggle = () => {
    const element = audio.current;
    if (!element) return;
    if (!element.paused && !element.ended) {
      element.pause();
      return;
    }
    const play = () => void element.play().catch(() => undefined);
    if (startAt.current === null || element.readyState !== HTMLMediaElement.HAVE_NOTHING) {
      startAt.current = null;
      play();
      return;
    }
    element.addEventListener(
      "loadedmetadata",
      () => {
        if (startAt.current !== null) element.currentTime = startAt.current;
        startAt.current = null;
        play();
      },
      { once: true },
    );
    element.preload = "auto";
  };
  return { clock, toggle, seek, skip };
}
