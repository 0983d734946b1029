// The page's sound output: plays the float chunks the show renders ahead,
// in the order they come, from the word "play" on, and says every few
// milliseconds how much of the music it has played and by which frame of
// the audio context, and how often it ran dry. Those words come whatever
// the tab: the page tops the music up on them when a hidden tab has no
// animation frames and its timers are held back.
class ShowOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.channels = options.processorOptions.channels;
    this.queue = [];
    this.offset = 0; // frames of queue[0] already played
    this.playing = false;
    this.ended = false; // no more music comes: running dry is the end
    this.stopped = false;
    this.music = 0; // frames of music played
    this.underruns = 0;
    this.underrunFrames = 0;
    this.dry = false;
    this.sinceReport = 0;
    this.reportEvery = Math.max(128, Math.round(sampleRate / 50)); // 20 ms
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'chunk') this.queue.push(m.samples);
      else if (m.type === 'play') this.playing = true;
      else if (m.type === 'end') this.ended = true;
      else if (m.type === 'stop') {
        this.stopped = true;
        this.queue = [];
      }
    };
  }

  process(inputs, outputs) {
    if (this.stopped) return false;
    if (!this.playing) return true;
    const out = outputs[0];
    const left = out[0];
    const right = out.length > 1 ? out[1] : null;
    const n = left.length;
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
    this.music += i;
    if (i < n && !this.ended) {
      // The rest of the block stays silent; one underrun per dry spell.
      if (!this.dry) ++this.underruns;
      this.dry = true;
      this.underrunFrames += n - i;
    } else if (i === n) {
      this.dry = false;
    }
    this.sinceReport += n;
    if (this.sinceReport >= this.reportEvery) {
      this.sinceReport = 0;
      this.port.postMessage({
        type: 'played', music: this.music, frame: currentFrame + n, underruns: this.underruns, underrunFrames: this.underrunFrames,
      });
    }
    return true;
  }
}

registerProcessor('show-output', ShowOutput);
