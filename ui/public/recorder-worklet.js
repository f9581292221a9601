// Audio worklet of the recorder: the microphone's channels mixed to one and
// posted to the page in batches of Float32 blocks. Served from the origin,
// since the page's script policy refuses blob: and data: modules.
const batchFrames = 4096;

class PcmCapture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.frames = 0;
    this.port.onmessage = (event) => {
      if (event.data === "flush") {
        this.post();
        this.port.postMessage("flushed");
      }
    };
  }

  post() {
    if (this.blocks.length === 0) return;
    this.port.postMessage(this.blocks, this.blocks.map((block) => block.buffer));
    this.blocks = [];
    this.frames = 0;
  }

  process(inputs) {
    const channels = inputs[0];
    if (channels && channels.length > 0) {
      const mixed = new Float32Array(channels[0].length);
      for (const channel of channels) for (let i = 0; i < mixed.length; i++) mixed[i] += channel[i] / channels.length;
      this.blocks.push(mixed);
      this.frames += mixed.length;
      if (this.frames >= batchFrames) this.post();
    }
    return true;
  }
}

registerProcessor("pcm-capture", PcmCapture);
