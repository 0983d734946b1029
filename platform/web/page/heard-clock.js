// What the page hears: the frame of the show's music leaving the speaker
// at a given moment, for the player, which draws the picture of that
// moment.
//
// Two ways to tell. The worklet's count: it says every few milliseconds
// how many frames of music it has played by the end of a block of the
// audio context; the word comes a little after the block, never before,
// so the earliest-arriving word of the last second, run on at the clock's
// pace and less the output's latency, is what is heard. And the engine's
// output timestamp, which counts the latency itself and is finer, but is
// used only while it agrees with the count: WebKitGTK's performanceTime
// runs about twice as fast as performance.now(), and a timestamp that
// keeps its distance from the count is not what is heard.
// How far the timestamp may stand from the count (the output latency
// the engine reports can be off by as much) and from performance.now().
const AGREE_SECONDS = 0.1;
const FRESH_MS = 500;
// How far apart two timestamps must be to measure the engine's pace, and
// by how much that pace may differ from the clock's.
const PACE_SPAN_MS = 400;
const PACE_TOLERANCE = 0.02;
const WINDOW_MS = 1000;

export class HeardClock {
  constructor(rate) {
    this.rate = rate;
    this.reports = []; // { offset: music seconds less arrival seconds, at }
    this.last = null; // the newest word: { music, frame, at }
    this.dryFrames = 0;
    this.paceStamp = null; // an older timestamp to measure the pace against
    this.paceOk = false;
    this.used = 'none'; // which way the last answer came: 'count' or 'timestamp'
    this.timestampAnswers = 0;
    this.latest = { at: -Infinity, frames: 0 }; // the answer for the latest moment asked about
    this.countAnswers = 0;
  }

  // The worklet's word, received at performance time `at`: `music` frames
  // played by the end of context frame `frame`; `dryFrames` played
  // silent for want of music so far.
  report(music, frame, dryFrames, at) {
    if (dryFrames !== this.dryFrames) {
      // The music stood still a while: what came before says nothing of now.
      this.dryFrames = dryFrames;
      this.reports.length = 0;
    }
    this.reports.push({ offset: music / this.rate - at / 1000, at });
    while (this.reports.length > 1 && this.reports[0].at < at - WINDOW_MS) this.reports.shift();
    this.last = { music, frame, at };
  }

  // Frames heard at performance time `atMs` by the count alone.
  byCount(atMs, latencySeconds) {
    if (this.reports.length === 0) return -1;
    let offset = -Infinity;
    for (const r of this.reports) offset = Math.max(offset, r.offset);
    return (atMs / 1000 + offset - latencySeconds) * this.rate;
  }

  // The engine's timestamp { contextTime, performanceTime } read at
  // performance time `now`: notes its pace; true when it can be trusted.
  checkTimestamp(ts, now) {
    if (!ts || !(ts.contextTime > 0) || !(ts.performanceTime > 0)) return false;
    if (Math.abs(ts.performanceTime - now) > FRESH_MS) return false;
    const p = this.paceStamp;
    if (p === null || ts.performanceTime < p.performanceTime) {
      this.paceStamp = { contextTime: ts.contextTime, performanceTime: ts.performanceTime };
      return false;
    }
    const span = ts.performanceTime - p.performanceTime;
    if (span >= PACE_SPAN_MS) {
      const pace = ((ts.contextTime - p.contextTime) * 1000) / span;
      this.paceOk = Math.abs(pace - 1) <= PACE_TOLERANCE;
      this.paceStamp = { contextTime: ts.contextTime, performanceTime: ts.performanceTime };
    }
    return this.paceOk;
  }

  // Frames of music heard at performance time `atMs` (may be fractional;
  // -1 before the first word), given the engine's output timestamp read
  // at `now` (or null) and the output latency it reports.
  heard(atMs, ts, now, latencySeconds) {
    const count = this.byCount(atMs, latencySeconds);
    if (count < 0 || this.last === null) return -1;
    let answer = count;
    this.used = 'count';
    if (this.checkTimestamp(ts, now)) {
      const heardFrame = (ts.contextTime + (atMs - ts.performanceTime) / 1000) * this.rate;
      const stamped = this.last.music - (this.last.frame - heardFrame);
      if (Math.abs(stamped - count) <= AGREE_SECONDS * this.rate) {
        answer = stamped;
        this.used = 'timestamp';
      }
    }
    if (this.used === 'timestamp') ++this.timestampAnswers;
    else ++this.countAnswers;
    // Going from one way to the other never takes the music back.
    answer = Math.max(0, answer);
    if (atMs >= this.latest.at) {
      answer = Math.max(answer, this.latest.frames);
      this.latest = { at: atMs, frames: answer };
    }
    return answer;
  }
}

