// The page's heard clock (page/heard-clock.js, an ES module, required as
// node takes one), with the worklet's words and the engine's output
// timestamps played to it: it follows the music actually heard, trusts a timestamp only while the timestamp agrees with
// the worklet's count, and starts afresh after the output ran dry.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { HeardClock } = require(path.join(__dirname, '..', '..', 'platform', 'web', 'page', 'heard-clock.js'));

const RATE = 48000;
const LATENCY = 0.03; // seconds from the worklet's block to the speaker
const START_MS = 200; // the music's first frame is heard then
const CONTEXT_AT_START = 9600; // the context's frame heard at the music's start

// A run of 3 s: the worklet's word every 20 ms, arriving late by a jitter
// that is sometimes nothing; `pause`: the output ran dry for a while, the
// music standing still; `stamp(P)`: the engine's timestamp read at P.
function run({ stamp, pause = null }) {
  const jitters = [0, 3, 8, 1, 5, 0, 12, 2];
  // Music frames heard at performance time P.
  const heardAt = (P) => {
    let ms = Math.max(0, P - START_MS);
    if (pause && P > pause.at) ms -= Math.min(P - pause.at, pause.ms);
    return (ms / 1000) * RATE;
  };
  const clock = new HeardClock(RATE);
  let worst = 0;
  let used = null;
  for (let k = 0, P = START_MS; P < 3000; ++k, P += 20) {
    // The word of the block heard LATENCY after it was played, and the
    // frames it played silent before.
    const played = P + LATENCY * 1000;
    const music = heardAt(played);
    const dry = pause && played > pause.at ? (Math.min(played - pause.at, pause.ms) / 1000) * RATE : 0;
    clock.report(music, music + dry + CONTEXT_AT_START, dry, P + jitters[k % jitters.length]);
    const now = P + 10;
    const at = now + 16; // an animation frame reaching the screen
    const answer = clock.heard(at, stamp(now, heardAt), now, LATENCY);
    if (P > START_MS + 1000 && (!pause || P > pause.at + pause.ms + 100)) {
      worst = Math.max(worst, Math.abs(answer - heardAt(at)));
      used = clock.used;
    }
  }
  return { worst, used };
}

// A true timestamp: the context frame heard at `now`.
const truthful = (now, heardAt) => ({ contextTime: (heardAt(now) + CONTEXT_AT_START) / RATE, performanceTime: now });

const cases = [
  { name: 'no timestamp: the worklet\'s count', stamp: () => null, used: 'count', within: 0.002 },
  { name: 'a timestamp at the clock\'s pace', stamp: truthful, used: 'timestamp', within: 0.0005 },
  {
    name: 'a timestamp whose performanceTime runs twice as fast (WebKitGTK)',
    stamp: (now, heardAt) => ({ contextTime: (heardAt(now) + CONTEXT_AT_START) / RATE, performanceTime: START_MS + 2 * (now - START_MS) }),
    used: 'count', within: 0.002,
  },
  {
    name: 'a timestamp that stays two seconds old',
    stamp: (now, heardAt) => ({ contextTime: (heardAt(now - 2000) + CONTEXT_AT_START) / RATE, performanceTime: now - 2000 }),
    used: 'count', within: 0.002,
  },
  {
    name: 'a timestamp 300 ms off what the worklet played',
    stamp: (now, heardAt) => ({ contextTime: (heardAt(now) + CONTEXT_AT_START) / RATE + 0.3, performanceTime: now }),
    used: 'count', within: 0.002,
  },
  { name: 'no timestamp, after the output ran dry for 200 ms', stamp: () => null, pause: { at: 1500, ms: 200 }, used: 'count', within: 0.002 },
  { name: 'no timestamp yet (zeros)', stamp: () => ({ contextTime: 0, performanceTime: 0 }), used: 'count', within: 0.002 },
];

for (const c of cases) {
  test(`the heard clock: ${c.name}`, () => {
    const r = run(c);
    assert.equal(r.used, c.used);
    assert.ok(r.worst <= c.within * RATE, `off by ${((r.worst / RATE) * 1000).toFixed(2)} ms at worst`);
  });
}

test('the heard clock says nothing before the worklet\'s first word', () => {
  const clock = new HeardClock(RATE);
  assert.equal(clock.heard(1000, null, 1000, LATENCY), -1);
});

test('the heard clock never goes back for a later moment, as it goes from the timestamp to the count and back', () => {
  const clock = new HeardClock(RATE);
  let previous = -1;
  for (let k = 0, P = START_MS; P < 3000; ++k, P += 10) {
    if (k % 2 === 0) {
      const music = ((P + LATENCY * 1000 - START_MS) / 1000) * RATE;
      clock.report(music, music + CONTEXT_AT_START, 0, P);
    }
    // A timestamp 80 ms ahead of the count (within what is trusted) every
    // other look, and none in between.
    const ts = k % 4 < 2 ? { contextTime: (P - START_MS + 80) / 1000 + CONTEXT_AT_START / RATE, performanceTime: P } : null;
    const answer = clock.heard(P + 16, ts, P, LATENCY);
    if (P > START_MS + 100) assert.ok(answer >= previous, `at ${P} ms: ${answer} after ${previous}`);
    previous = answer;
  }
  assert.ok(clock.timestampAnswers > 0 && clock.countAnswers > 0, 'both ways were taken');
});
