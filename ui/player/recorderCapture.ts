// Microphone capture as raw PCM: getUserMedia → media-stream source → an
// audio worklet that posts Float32 blocks. The window's media recorder yields
// nothing from a real sound server, so the recorder takes this road.

export const microphoneText =
  "마이크를 쓸 수 없습니다. 마이크가 연결되어 있는지, 데스크톱의 소리 설정 › 입력에서 마이크가 켜져 있는지 확인해 주십시오.";

export const workletUrl = "/recorder-worklet.js";

export interface CapturedPcm {
  blocks: Float32Array[];
  rate: number;
}

export interface Capture {
  /** Ends the capture and hands over what was recorded. */
  stop(): Promise<CapturedPcm>;
  /** Ends the capture and drops what was recorded. */
  abandon(): void;
}

/**
 * Starts capturing; rejects with `microphoneText` when the microphone cannot be had.
 * When `signal` fires while the microphone is still opening, it is released as
 * soon as it opens and the promise rejects with the signal's reason.
 */
export async function startCapture(signal?: AbortSignal): Promise<Capture> {
  let stream: MediaStream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true } });
  } catch {
    // Refusal, no device (an OverconstrainedError here) or no media support at all.
    throw new Error(microphoneText);
  }
  const stopTracks = () => {
    for (const track of stream.getTracks()) track.stop();
  };
  if (signal?.aborted) {
    stopTracks();
    signal.throwIfAborted();
  }
  const context = new AudioContext();
  const release = () => {
    stopTracks();
    void context.close().catch(() => {});
  };
  try {
    await context.audioWorklet.addModule(workletUrl);
  } catch {
    release();
    throw new Error(microphoneText);
  }
  const source = context.createMediaStreamSource(stream);
  const node = new AudioWorkletNode(context, "pcm-capture");
  const blocks: Float32Array[] = [];
  node.port.onmessage = (event: MessageEvent) => {
    if (Array.isArray(event.data)) blocks.push(...(event.data as Float32Array[]));
  };
  source.connect(node);
  // The node writes silence; joining the graph keeps it pulled.
  node.connect(context.destination);
  if (context.state === "suspended") await context.resume().catch(() => {});

  let ended = false;
  const end = () => {
    ended = true;
    source.disconnect();
    node.disconnect();
    release();
  };
  if (signal?.aborted) {
    end();
    signal.throwIfAborted();
  }
  return {
    async stop() {
      if (ended) return { blocks, rate: context.sampleRate };
      const rate = context.sampleRate;
      // The worklet's last partial batch arrives before its "flushed" answer.
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, 500);
        node.port.addEventListener("message", (event: MessageEvent) => {
          if (event.data === "flushed") {
            clearTimeout(timer);
            resolve();
          }
        });
        node.port.postMessage("flush");
      });
      end();
      return { blocks, rate };
    },
    abandon() {
      if (!ended) end();
    },
  };
}
