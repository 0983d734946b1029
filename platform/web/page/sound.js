// The show's sound: Web Audio with the output worklet (audio-worklet.js)
// playing the music the show renders, and the heard clock telling what
// of it has reached the speaker.
import { HeardClock } from './heard-clock.js';
import { say, setPage } from './page-state.js';

export const audio = {
  ctx: null, node: null, rate: 48000, channels: 2, clock: null, underruns: 0, underrunFrames: 0, played: 0,
  sentFrames: 0, outputLatencyMs: 0, baseLatencyMs: 0, openMs: null,
};

// Gecko (Firefox) answers outputLatency and getOutputTimestamp() with a
// synchronous call from the page's main thread to the browser's audio
// server. Over PulseAudio or PipeWire that call can deadlock: the
// server's RPC thread waits for PulseAudio's main-loop lock, the main
// loop waits in a stream callback for the page's audio, and that audio
// waits on a lock the page's main thread holds while it asks. From then
// on the whole browser is silent, other sites' tabs too, until it is
// restarted. So the page never asks Gecko: there the output's latency is
// an estimate, what Firefox's own output buffering and a desktop sound
// server hold together, and the heard time comes from the worklet's
// count alone. Gecko is told by its engine's own style property as well
// as by its name, so a Firefox that hides its name is still spared.
export const engineLatencyUnsafe = (() => {
  try {
    if (/\bFirefox\//.test(navigator.userAgent)) return true;
    return typeof document !== 'undefined' && 'MozAppearance' in document.documentElement.style;
  } catch (e) {
    return false;
  }
})();
export const GECKO_LATENCY_MS = 60;

// Each word of the worklet, after the clock has heard it.
let onWord = () => {};
export function onOutputWord(f) {
  onWord = f;
}

export function soundAvailable() {
  return typeof AudioContext === 'function' && typeof AudioWorkletNode === 'function';
}

// Why this browser cannot play the show's sound, or null when it can.
function noSoundHere() {
  if (typeof AudioContext !== 'function') return 'this browser has no Web Audio';
  if (typeof AudioWorkletNode !== 'function') return 'this browser has Web Audio but no AudioWorklet';
  return null;
}

// A browser that wants a click before sound keeps the context suspended
// and its resume() unanswered. When it says so (getAutoplayPolicy), or
// when the context was not started within a click or a tap and is still
// suspended after REFUSAL_MS, that is a refusal; otherwise the browser is
// only slow (Firefox can take seconds), and the page waits for it.
const REFUSAL_MS = 1000;
const SLOW_NOTE_MS = 300;

function autoplayPolicy() {
  try {
    return navigator.getAutoplayPolicy ? navigator.getAutoplayPolicy('audiocontext') : null;
  } catch (e) {
    return null;
  }
}

// Within the visitor's click or tap (where the browser tells).
function inGesture() {
  return !navigator.userActivation || navigator.userActivation.isActive;
}

// The page's audio context, kept from run to run: made and started within
// the visitor's click or tap on Start (unlockSound), as WebKit (every
// iPhone) wants a context that plays; and opening one again takes Firefox
// seconds. { ctx, rate, inGesture, worklet: the worklet's module loading }
let kept = null;

function keptContext(rate) {
  if (kept && (kept.rate !== rate || kept.ctx.state === 'closed')) {
    kept.ctx.close().catch(() => {});
    kept = null;
  }
  if (!kept) kept = { ctx: new AudioContext({ sampleRate: rate, latencyHint: 'playback' }), rate, inGesture: inGesture(), worklet: null };
  return kept;
}

// Called within Start's click or tap, before anything is awaited: the
// context for the sound, at the rate last asked for, made or woken there.
let lastRate = 48000;
export function unlockSound() {
  if (!soundAvailable()) return;
  try {
    const k = keptContext(lastRate);
    if (inGesture()) k.inGesture = true;
    k.ctx.resume().catch(() => {});
  } catch (e) {
    kept = null; // opened again, and reported, when the show asks for sound
  }
}

// Resolves 'running' or 'refused'.
function contextStarts(k) {
  const ctx = k.ctx;
  return new Promise((resolve) => {
    if (ctx.state === 'running') return resolve('running');
    ctx.resume().then(() => resolve('running'), () => {});
    ctx.addEventListener('statechange', () => ctx.state === 'running' && resolve('running'));
    if (!k.inGesture && autoplayPolicy() !== 'allowed') setTimeout(() => ctx.state !== 'running' && resolve('refused'), REFUSAL_MS);
  });
}

// Says what the page waits for while the browser takes its time.
async function waitingSaying(what, promise) {
  const t0 = performance.now();
  const timer = setInterval(() => {
    say('Starting the sound: ' + what + ' (' + ((performance.now() - t0) / 1000).toFixed(0) + ' s)…');
  }, 1000);
  const first = setTimeout(() => say('Starting the sound: ' + what + '…'), SLOW_NOTE_MS);
  try {
    return await promise;
  } finally {
    clearInterval(timer);
    clearTimeout(first);
  }
}

function refused() {
  // A click is what the browser waits for: Start plays the show again
  // from the beginning, with its sound.
  setPage({
    buttons: 'start',
    note: 'Silent: the browser did not let the page play sound. The music runs on the clock; press Start to hear it from the beginning.',
  });
  return false;
}

// Resolves true when the sound plays, false when the show runs silent
// (and the note says why): "No Sound" chosen, no Web Audio here, the
// browser's refusal or a failure.
export async function audioOpen(rate, channels, bits, noSoundChosen) {
  audio.outputLatencyMs = audio.baseLatencyMs = 0;
  audio.rate = rate;
  audio.channels = channels;
  audio.clock = null;
  audio.underruns = audio.underrunFrames = audio.played = audio.sentFrames = 0;
  if (noSoundChosen) {
    if (kept) kept.ctx.suspend().catch(() => {});
    say('Silent: "No Sound" is set up. The music runs on the clock.');
    return false;
  }
  if (!soundAvailable()) {
    say('Silent: ' + (noSoundHere() || 'this browser has no Web Audio') + '. The music runs on the clock.');
    return false;
  }
  if (autoplayPolicy() === 'disallowed') return refused();
  lastRate = rate;
  const t0 = performance.now();
  let k = null;
  try {
    k = keptContext(rate);
    const ctx = k.ctx;
    if (!k.worklet) k.worklet = ctx.audioWorklet.addModule('audio-worklet.js');
    await waitingSaying('loading the sound output', k.worklet);
    const node = new AudioWorkletNode(ctx, 'show-output', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { channels },
    });
    const clock = new HeardClock(rate);
    node.port.onmessage = (e) => {
      const m = e.data;
      if (m.type !== 'played') return;
      clock.report(m.music, m.frame, m.underrunFrames, performance.now());
      audio.played = m.music;
      audio.underruns = m.underruns;
      audio.underrunFrames = m.underrunFrames;
      onWord();
    };
    node.connect(ctx.destination);
    const answer = await waitingSaying('waiting for the browser', contextStarts(k));
    if (answer !== 'running') {
      // Kept: Start's click or tap wakes it.
      node.port.onmessage = null;
      node.disconnect();
      return refused();
    }
    audio.ctx = ctx;
    audio.node = node;
    audio.clock = clock;
    audio.openMs = performance.now() - t0;
    const mode = (bits === 8 ? '8-bit ' : '16-bit ') + (channels === 2 ? 'stereo' : 'mono');
    say('Sound: Web Audio, ' + rate + ' Hz, ' + mode + '.');
    return true;
  } catch (e) {
    console.warn('Web Audio could not be opened:', e);
    if (k) k.ctx.close().catch(() => {});
    kept = null;
    say('Silent: Web Audio could not be opened here. The music runs on the clock.');
    return false;
  }
}

export function audioPush(samples, frames) {
  if (!audio.node) return;
  audio.node.port.postMessage({ type: 'chunk', samples }, [samples.buffer]);
  audio.sentFrames += frames;
}

export function audioPlay() {
  if (audio.node) audio.node.port.postMessage({ type: 'play' });
}

export function audioEnd() {
  if (audio.node) audio.node.port.postMessage({ type: 'end' });
}

// The run's output goes; the context is kept, asleep, for the next run.
export function audioClose() {
  if (audio.ctx) {
    audio.outputLatencyMs = audioOutputLatencyMs();
    audio.baseLatencyMs = audioBaseLatencyMs();
    audio.node.port.postMessage({ type: 'stop' }); // its worklet goes quiet at once
    audio.node.port.onmessage = null; // what it still says is not this run's
    audio.node.disconnect();
    audio.ctx.suspend().catch(() => {});
  }
  audio.ctx = null;
  audio.node = null;
}

// The output's latency: the engine's word, or in Gecko the estimate.
export function audioOutputLatencyMs() {
  const ctx = audio.ctx;
  if (!ctx) return audio.outputLatencyMs;
  if (engineLatencyUnsafe) return GECKO_LATENCY_MS;
  return 1000 * (ctx.outputLatency || ctx.baseLatency || 0);
}

function audioBaseLatencyMs() {
  if (!audio.ctx || engineLatencyUnsafe) return audio.baseLatencyMs;
  return 1000 * (audio.ctx.baseLatency || 0);
}

// Frames of the music heard at performance time atMs.
export function audioHeardFrames(atMs) {
  if (!audio.ctx || !audio.clock) return -1;
  const ts = !engineLatencyUnsafe && audio.ctx.getOutputTimestamp ? audio.ctx.getOutputTimestamp() : null;
  const f = audio.clock.heard(atMs, ts, performance.now(), audioOutputLatencyMs() / 1000);
  return Math.min(f, audio.sentFrames);
}

// The sound output's counters, for window.show.figures().
export function audioFigures() {
  if (!(audio.ctx || audio.sentFrames)) return null;
  return {
    rate: audio.rate, sentFrames: audio.sentFrames, played: audio.played, underruns: audio.underruns,
    underrunFrames: audio.underrunFrames, openMs: audio.openMs,
    heardBy: audio.clock ? { timestamp: audio.clock.timestampAnswers, count: audio.clock.countAnswers } : null,
    outputLatencyMs: audioOutputLatencyMs(),
    baseLatencyMs: audioBaseLatencyMs(),
    latencyFrom: engineLatencyUnsafe ? 'estimate' : 'engine',
  };
}
