// The page around the show: loads the data, starts an instance of the
// show (show-page.js, WebAssembly), gives it its turns, draws at each
// animation frame the picture it has for the time then heard, plays the
// music it renders, hands it the menu's keys and tells how it stands.
// Each concern is a module of its own; this one wires them together.
import createShowModule from './show-page.js';
import { offeredButtons, onStart, setPage, status } from './page-state.js';
import { framePixels, graphicsMode, onFrameDrawn, showFrame } from './screen.js';
import * as sound from './sound.js';
import { clearPanel, consoleSoFar, drawText, nextMenuKey, printConsole, takeKeysWhile, textScreen } from './menu-panel.js';
import { files, loadDefaultFiles } from './own-files.js';

const params = new URLSearchParams(location.search);

let timingLog = null;
let frameLog = []; // a line for each picture drawn, as show-capture --hashes writes it
let exitStatus = null;
let clickTime = null;
let firstFrameTime = null;
let musicHeard = false; // the music has started
let instance = null;
let running = false;

onFrameDrawn(() => {
  if (firstFrameTime === null && musicHeard && clickTime !== null) firstFrameTime = performance.now() - clickTime;
});
takeKeysWhile(() => status.state === 'menu');

// ------------------------------------------------------------ turns

// The show waits for its turn when it is far enough ahead of what is
// heard. It gets it at the next animation frame or, when those do not
// come (a hidden tab) or come late, at the sound output's next word. When
// the page is silent a timer stands in for both, and in a hidden tab a
// worker's tick (tickWhileHidden).
let turnWaiter = null;
let turnTimer = null;
const TURN_TIMER_MS = 50;
const ANIMATION_LATE_MS = 50;

function waitTurn(wake) {
  turnWaiter = wake;
  turnTimer = setTimeout(giveTurn, TURN_TIMER_MS);
}

function giveTurn() {
  if (turnTimer !== null) clearTimeout(turnTimer);
  turnTimer = null;
  const w = turnWaiter;
  turnWaiter = null;
  if (w) w();
}

// The animation frames give the turns while they come.
sound.onOutputWord(() => {
  if (document.hidden || performance.now() - lastAnimationFrame > ANIMATION_LATE_MS) giveTurn();
});

// In a hidden tab a worker's ticks give them too: the tab's own timers
// are held back, and a silent page has no output's word to give them.
let ticker = null;
function tickWhileHidden() {
  const want = running && document.hidden ? TURN_TIMER_MS : 0;
  if (!ticker && !want) return;
  if (!ticker && typeof Worker === 'function') {
    try {
      ticker = new Worker(new URL('./turn-ticker.js', import.meta.url));
      ticker.onmessage = () => {
        if (document.hidden) giveTurn();
      };
    } catch (e) {
      ticker = null;
      return;
    }
  }
  if (ticker) ticker.postMessage(want);
}
document.addEventListener('visibilitychange', tickWhileHidden);

// At each animation frame while the show runs: the picture due when this
// frame reaches the screen, about one frame after the frame's own time
// (the interval of the last frames, within reason), then the show's turn.
let lastFrameTime = null;
let frameInterval = 1000 / 60;
let lastAnimationFrame = -Infinity;
let painting = false;
function paint(t) {
  if (!running) {
    painting = false;
    return;
  }
  requestAnimationFrame(paint);
  if (lastFrameTime !== null) {
    const d = t - lastFrameTime;
    if (d > 2 && d < 100) frameInterval += (Math.min(Math.max(d, 4), 50) - frameInterval) / 8;
  }
  lastFrameTime = t;
  lastAnimationFrame = performance.now();
  if (instance && instance._web_animation_frame) instance._web_animation_frame(t + frameInterval);
  giveTurn();
}

function startPainting() {
  if (painting) return;
  painting = true;
  requestAnimationFrame(paint);
}

// ------------------------------------------------------------ the show

// Each start of the show is a run; Start while a run plays replaces it.
// A replaced run is left asleep for good: what it waits for never wakes
// it and what it hands over is dropped, so only the newest run draws,
// plays and prints.
let currentRun = 0;
function pageForRun(run) {
  const live = () => run === currentRun;
  const forRun = {};
  for (const [name, f] of Object.entries(page)) {
    forRun[name] = (...args) => {
      if (!live()) return undefined;
      const own = args.map((a) => (typeof a === 'function' ? (...v) => (live() ? a(...v) : undefined) : a));
      const result = f(...own);
      return result && typeof result.then === 'function'
        ? result.then((v) => (live() ? v : new Promise(() => {})))
        : result;
    };
  }
  return forRun;
}

function showEnded(code) {
  exitStatus = code;
  running = false;
  tickWhileHidden();
  timingLog = readTimingLog();
  clearPanel({ console: false });
  graphicsMode(false);
  drawText();
  setPage({
    state: code === 0 ? 'ended' : 'failed',
    buttons: 'again',
    note: code === 0 ? 'The show has ended.' : 'The show stopped (exit status ' + code + ').',
  });
}

// The timing log as the instance has written it so far, from where the
// show writes it.
function readTimingLog() {
  try {
    return instance.FS.readFile(instance.UTF8ToString(instance._web_timing_log_path()), { encoding: 'utf8' });
  } catch (e) {
    return null;
  }
}

// What the show's imports call (web_library.js).
const page = {
  waitTurn,
  draw(retrace, frameIndices, frameRgb, hashLine) {
    frameLog.push(hashLine);
    showFrame(frameIndices, frameRgb);
  },
  graphicsMode(on) {
    graphicsMode(on);
    if (!on) drawText();
  },
  textScreen(s, line, from, to) {
    setPage({ state: textScreen(s, line, from, to) ? 'menu' : 'running' });
  },
  nextMenuKey,
  soundAvailable: sound.soundAvailable,
  audioOpen: sound.audioOpen,
  audioPush: sound.audioPush,
  audioPlay: sound.audioPlay,
  audioEnd: sound.audioEnd,
  audioClose: sound.audioClose,
  audioHeardFrames: sound.audioHeardFrames,
  audioOutputLatencyMs: sound.audioOutputLatencyMs,
  showEnded,
  audioChannels: () => sound.audio.channels,
  audioUnderruns: () => sound.audio.underruns,
  console: printConsole,
  noteStatus(retrace, position, pattern, row) {
    musicHeard = true;
    status.retrace = retrace;
    status.position = position;
    status.pattern = pattern;
    status.row = row;
  },
  noteCall(number, begin) {
    if (begin) status.call = number;
  },
};

let runs = 0;

async function start() {
  if (running) {
    // The run that plays goes quiet for good; its sound stops here.
    sound.audioClose();
    turnWaiter = null;
  }
  const noSound = params.get('sound') === 'none';
  // Within the click or tap, before anything is awaited: WebKit lets only
  // a context started there play.
  if (!noSound) sound.unlockSound();
  clearPanel({ console: true });
  const run = ++currentRun;
  instance = null;
  running = true;
  tickWhileHidden();
  startPainting();
  ++runs;
  clickTime = performance.now();
  firstFrameTime = null;
  musicHeard = false;
  timingLog = null;
  frameLog = [];
  exitStatus = null;
  Object.assign(status, { retrace: 0, position: 0, pattern: 0, row: 0, call: 0 });
  setPage({ buttons: 'none', note: '' });
  const menu = params.get('menu') === '1';
  const pace = params.get('pace');
  // Every start is a fresh instance: the show's state is its own.
  let created;
  try {
    created = await createShowModule({
      page: pageForRun(run),
      noInitialRun: true,
      print: (s) => console.log(s),
      printErr: (s) => console.log(s),
      preRun: [(m) => {
        if (pace) m.ENV.SHOW_PACE = pace;
        if (noSound) m.ENV.SHOW_NO_SOUND = '1';
      }],
    });
  } catch (e) {
    if (run !== currentRun) return;
    running = false;
    tickWhileHidden();
    setPage({ state: 'failed', buttons: 'again', note: 'The show could not be loaded: ' + e });
    return;
  }
  if (run !== currentRun) return;
  instance = created;
  instance.FS.mkdir('/show');
  for (const name of Object.keys(files)) {
    if (files[name]) instance.FS.writeFile('/show/' + name, files[name]);
  }
  setPage({ state: menu ? 'menu' : 'running' });
  graphicsMode(false);
  drawText();
  instance.callMain(menu ? ['menu'] : []);
}

onStart(start);

// For tests and the curious.
window.show = {
  status: () => Object.assign({}, status),
  // The timing log (platform/player/timing_log.h), also while the show plays.
  timingLog: () => (running && instance ? readTimingLog() : timingLog),
  // A line for each picture drawn, as show-capture --hashes writes them.
  frameLog: () => frameLog.join(''),
  consoleText: consoleSoFar,
  exitStatus: () => exitStatus,
  runs: () => runs, // starts of the show in this page
  start,
  // What the page measured: the click to the first frame with the music
  // playing, and the sound output's counters.
  figures: () => ({ clickToFirstFrameMs: firstFrameTime, audio: sound.audioFigures() }),
  // The 320x200 picture as drawn on the page, RGBA.
  pixels: framePixels,
};

drawText();
if (await loadDefaultFiles()) {
  // Start may have been pressed (window.show.start) while the files came.
  if (offeredButtons() === 'loading') setPage({ buttons: 'start' });
  if (params.get('autoplay') === '1') start();
} else {
  setPage({ state: 'failed' });
}
