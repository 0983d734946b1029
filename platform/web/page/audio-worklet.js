// The page's sound output: plays the float chunks the show renders ahead,
// in the order they come, and tells the page which frame of the audio
// context's timeline carried the first of them, and how often it ran dry.
class ShowOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.channels = options.processorOptions.channels;
    this.queue = [];
    this.offset = 0; // frames of queue[0] already played
    this.started = false;
    this.stopped = false;
    this.played = 0;
    this.underruns = 0;
    this.underrunFrames = 0;
    this.dry = false;
    this.lastReport = 0;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'chunk') this.queue.push(m.samples);
      else if (m.type === 'stop') {
        this.stopped = true;
        this.queue = [];
        this.report();
      }
    };
  }

  report() {
    this.lastReport = currentFrame;
    this.port.postMessage({ type: 'stats', played: this.played, underruns: this.underruns, underrunFrames: this.underrunFrames });
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out.length > 1 ? out[1] : null;
    const n = left.length;
    if (!this.started && this.queue.length > 0) {
      this.started = true;
      this.port.postMessage({ type: 'started', frame: currentFrame });
    }
    let i = 0;
    const ch = this.channels;
    while (i < n && this.queue.length > 0) {
      const buf = this.queue[0];
      const take = Math.min(buf.length / ch - this.offset, n - i);
      let s = this.offset * ch;
      for (let k = 0; k < take; ++k) {
        const l = buf[s];
        const r = ch === 2 ? buf[s + 1] : l;
        s += ch;
        left[i + k] = l;
        if (right) right[i + k] = r;
      }
      i += take;
      this.offset += take;
      if (this.offset * ch >= buf.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    this.played += i;
    if (i < n && this.started && !this.stopped) {
      // The rest of the block stays silent; one underrun per dry spell.
      if (!this.dry) ++this.underruns;
      this.dry = true;
      this.underrunFrames += n - i;
    } else if (i === n) {
      this.dry = false;
    }
    if (currentFrame - this.lastReport >= sampleRate / 4) this.report();
    return true;
  }
}

registerProcessor('show-output', ShowOutput);
