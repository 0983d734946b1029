// The page around the show: loads the data, starts an instance of the
// show (show-page.js, WebAssembly), gives it its turns, draws at each
// animation frame the picture it has for the time then heard, plays the
// music it renders, hands it the menu's keys and tells how it stands.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const el = (id) => document.getElementById(id);
  const stage = el('stage');
  const screen = el('screen');
  const text = el('text');
  const startButton = el('start');
  const againButton = el('again');
  const note = el('note');

  const WIDTH = 320;
  const HEIGHT = 200;
  const TEXT_COLUMNS = 80;
  const TEXT_LINES = 25;

  // ------------------------------------------------------------ status

  const status = { state: 'loading', retrace: 0, position: 0, pattern: 0, row: 0, call: 0 };
  let consoleText = '';
  let timingLog = null;
  let frameLog = []; // a line for each picture drawn, as show-capture --hashes writes it
  let exitStatus = null;
  let clickTime = null;
  let firstFrameTime = null;
  let musicHeard = false; // the music has started

  function setState(s) {
    status.state = s;
    document.body.dataset.state = s;
  }
  setState('loading');

  // The page's notes go to the console too, where a test can wait for
  // them without touching the page.
  function say(message) {
    note.textContent = message;
    if (message) console.info('show: ' + message);
  }

  // ------------------------------------------------------------ the data

  // ?data=PREFIX: the folder of salvek.dat and rof-dabb.xm, as a relative
  // path on this site only: no scheme, no host, no backslash.
  function dataPrefix() {
    const p = params.get('data');
    if (p === null || p === '') return { prefix: '' };
    if (/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(p) || p.startsWith('//') || p.startsWith('/') || p.includes('\\')) {
      return { error: 'data=' + p + ' is not a folder of this site (use a relative path such as data=other/)' };
    }
    const prefix = p.endsWith('/') ? p : p + '/';
    if (new URL(prefix, location.href).origin !== location.origin) return { error: 'data=' + p + ' leaves this site' };
    return { prefix };
  }

  let files = { 'salvek.dat': null, 'rof-dabb.xm': null };

  // A file that cannot be fetched is left out: the show then says what
  // is missing, as it does anywhere else.
  async function fetchFile(url) {
    try {
      const r = await fetch(url);
      if (!r.ok) return null;
      return new Uint8Array(await r.arrayBuffer());
    } catch (e) {
      return null;
    }
  }

  async function loadDefaultFiles() {
    const d = dataPrefix();
    if (d.error) {
      say(d.error);
      return false;
    }
    const [dat, xm] = await Promise.all([fetchFile(d.prefix + 'salvek.dat'), fetchFile(d.prefix + 'rof-dabb.xm')]);
    // Files the visitor picked while these were on their way stay.
    if (fileSource['salvek.dat'] === 'page') files['salvek.dat'] = dat;
    if (fileSource['rof-dabb.xm'] === 'page') files['rof-dabb.xm'] = xm;
    return true;
  }

  // Where each file the show reads comes from: the page's folder, or a
  // file of the visitor's own (its name).
  const fileSource = { 'salvek.dat': 'page', 'rof-dabb.xm': 'page' };

  // Files of the visitor's own: a .dat is the data file, an .xm the
  // module; anything else is named and left alone. One of the two alone
  // goes with the copy of the other the show already has. Read here,
  // never sent anywhere.
  async function takeOwnFiles(list) {
    const all = Array.from(list);
    if (all.length === 0) return;
    const picked = {};
    const ignored = [];
    for (const f of all) {
      const name = /\.dat$/i.test(f.name) ? 'salvek.dat' : /\.xm$/i.test(f.name) ? 'rof-dabb.xm' : null;
      if (name === null) ignored.push(f.name + ' (neither .dat nor .xm)');
      else if (picked[name]) ignored.push(f.name + ' (one ' + name.slice(-4) + ' is enough)');
      else picked[name] = f;
    }
    const parts = [];
    for (const name of Object.keys(picked)) {
      files[name] = new Uint8Array(await picked[name].arrayBuffer());
      fileSource[name] = picked[name].name;
      parts.push(picked[name].name + ' as ' + name);
    }
    const ignoredText = ignored.length ? ' Ignored: ' + ignored.join(', ') + '.' : '';
    if (parts.length === 0) {
      say('No file taken: pick a salvek.dat (.dat) and a module (.xm).' + ignoredText);
      return;
    }
    for (const name of Object.keys(files)) {
      if (picked[name]) continue;
      if (!files[name]) parts.push('no ' + name + ' (the show will say so)');
      else if (fileSource[name] === 'page') parts.push("the page's own " + name);
      else parts.push('your ' + fileSource[name] + ' as ' + name + ', as before');
    }
    const during = status.state === 'running' || status.state === 'menu';
    offerStart();
    say('Your files: ' + parts.join(', ') + '.' + ignoredText +
        (during ? ' Press Start to play the show again with them.' : ' Press Start.'));
  }

  el('files').addEventListener('change', (e) => takeOwnFiles(e.target.files));
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    takeOwnFiles(e.dataTransfer.files);
  });

  // ------------------------------------------------------------ the picture

  const small = document.createElement('canvas'); // 320x200, one pixel each
  small.width = WIDTH;
  small.height = HEIGHT;
  const smallCtx = small.getContext('2d');
  const image = smallCtx.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);
  const indices = new Uint8Array(WIDTH * HEIGHT);
  const palette = new Uint8Array(768);
  const lut = new Uint32Array(256);
  let frameDrawnOnce = false;
  let layoutDirty = true;
  let graphics = false;
  const screenCtx = screen.getContext('2d');

  // The show hands over a picture only when it differs from the last, and
  // at an animation frame only the one due then: each is drawn once.
  function draw(retrace, frameIndices, frameRgb, hashLine) {
    indices.set(frameIndices);
    palette.set(frameRgb);
    frameLog.push(hashLine);
    drawFrame();
  }

  function graphicsMode(on) {
    graphics = on;
    screen.hidden = !on;
    text.hidden = on;
    layoutDirty = true;
    if (!on) drawText();
  }

  // The 4:3 picture as large as the stage allows, centred; the stage's
  // black shows around it. The canvas holds the frame enlarged by whole
  // numbers of device pixels, across and down, to the first size at least
  // as large as the picture: the pixels' edges stay hard, and the browser
  // only ever scales down (smoothly) to fit, which keeps the picture sharp.
  function layout() {
    const w = stage.clientWidth;
    const h = stage.clientHeight;
    const boxW = Math.min(w, (h * 4) / 3);
    const boxH = (boxW * 3) / 4;
    const dpr = window.devicePixelRatio || 1;
    const stepX = Math.max(1, Math.ceil((boxW * dpr) / WIDTH - 1e-6));
    const stepY = Math.max(1, Math.ceil((boxH * dpr) / HEIGHT - 1e-6));
    if (screen.width !== WIDTH * stepX) screen.width = WIDTH * stepX;
    if (screen.height !== HEIGHT * stepY) screen.height = HEIGHT * stepY;
    Object.assign(screen.style, {
      width: boxW + 'px', height: boxH + 'px', left: (w - boxW) / 2 + 'px', top: (h - boxH) / 2 + 'px',
    });
    // The text mode: 80x25 characters filling the same 4:3 box.
    const font = Math.max(6, Math.floor(Math.min(boxW / (TEXT_COLUMNS * 0.6), boxH / (TEXT_LINES * 1.2))));
    Object.assign(text.style, {
      fontSize: font + 'px', left: (w - boxW) / 2 + 'px', top: (h - boxH) / 2 + 'px', width: boxW + 'px', height: boxH + 'px',
    });
  }

  function drawFrame() {
    if (!graphics) return;
    for (let e = 0; e < 256; ++e) {
      lut[e] = 0xff000000 | (palette[3 * e + 2] << 16) | (palette[3 * e + 1] << 8) | palette[3 * e];
    }
    for (let i = 0; i < WIDTH * HEIGHT; ++i) pixels[i] = lut[indices[i]];
    smallCtx.putImageData(image, 0, 0);
    frameDrawnOnce = true;
    screenCtx.imageSmoothingEnabled = false;
    screenCtx.drawImage(small, 0, 0, screen.width, screen.height);
    if (firstFrameTime === null && musicHeard && clickTime !== null) firstFrameTime = performance.now() - clickTime;
  }

  // At each animation frame: the picture due when this frame reaches the
  // screen, about one frame after the frame's own time (the interval of
  // the last frames, within reason), then the show's turn.
  let lastFrameTime = null;
  let frameInterval = 1000 / 60;
  let lastAnimationFrame = -Infinity;
  function paint(t) {
    requestAnimationFrame(paint);
    if (lastFrameTime !== null) {
      const d = t - lastFrameTime;
      if (d > 2 && d < 100) frameInterval += (Math.min(Math.max(d, 4), 50) - frameInterval) / 8;
    }
    lastFrameTime = t;
    lastAnimationFrame = performance.now();
    if (layoutDirty) {
      layout();
      layoutDirty = false;
      drawFrame();
    }
    if (instance && running && instance._web_animation_frame) instance._web_animation_frame(t + frameInterval);
    giveTurn();
  }
  requestAnimationFrame(paint);
  window.addEventListener('resize', () => (layoutDirty = true));
  document.addEventListener('fullscreenchange', () => (layoutDirty = true));
  document.addEventListener('webkitfullscreenchange', () => (layoutDirty = true));

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.webkitFullscreenElement) document.webkitExitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => say('Full screen is not allowed here.'));
    else if (stage.webkitRequestFullscreen) stage.webkitRequestFullscreen();
    else say('This browser does not offer full screen to a page.');
  }
  el('fullscreen').addEventListener('click', toggleFullscreen);
  stage.addEventListener('dblclick', toggleFullscreen);
  // On a touch screen two taps in quick succession on the picture.
  let lastTap = null;
  stage.addEventListener('touchend', (e) => {
    const t = e.changedTouches[0];
    const now = performance.now();
    if (lastTap && now - lastTap.time < 400 && Math.hypot(t.clientX - lastTap.x, t.clientY - lastTap.y) < 40) {
      lastTap = null;
      e.preventDefault(); // no dblclick after it, no zoom
      toggleFullscreen();
    } else {
      lastTap = { time: now, x: t.clientX, y: t.clientY };
    }
  });

  // ------------------------------------------------------------ text mode

  let menuScreen = null; // the menu's 25 lines while it is up
  let menuHighlight = { line: -1, from: 0, to: 0 };

  function escapeHtml(s) {
    return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // The console as a terminal shows it: the last 25 lines.
  function drawText() {
    if (menuScreen !== null) {
      const lines = menuScreen.split('\n').slice(0, TEXT_LINES);
      const h = menuHighlight;
      text.innerHTML = lines
        .map((l, i) => (i === h.line
          ? escapeHtml(l.slice(0, h.from)) + '<span class="hl">' + escapeHtml(l.slice(h.from, h.to)) + '</span>' + escapeHtml(l.slice(h.to))
          : escapeHtml(l)))
        .join('\n');
      return;
    }
    const lines = consoleText.split('\n');
    text.textContent = lines.slice(Math.max(0, lines.length - TEXT_LINES)).join('\n');
  }

  function printConsole(stream, s) {
    consoleText += s;
    if (!graphics) drawText();
  }

  function textScreen(s, line, from, to) {
    if (s === '') {
      menuScreen = null;
      setState('running');
    } else {
      menuScreen = s;
      menuHighlight = { line, from, to };
      setState('menu');
    }
    drawText();
  }

  const menuKeys = { ArrowUp: 0, ArrowDown: 1, Home: 2, PageUp: 2, End: 3, PageDown: 3, ArrowLeft: 4, Backspace: 4, Enter: 5, Escape: 6 };
  const OTHER_KEY = 7;
  let keyWaiter = null;
  const pendingKeys = [];

  function nextMenuKey(wake) {
    if (pendingKeys.length > 0) wake(pendingKeys.shift());
    else keyWaiter = wake;
  }

  // The show reads no keys; only the menu does.
  document.addEventListener('keydown', (e) => {
    if (status.state !== 'menu') return;
    e.preventDefault();
    const key = e.key in menuKeys ? menuKeys[e.key] : OTHER_KEY;
    if (keyWaiter) {
      const w = keyWaiter;
      keyWaiter = null;
      w(key);
    } else {
      pendingKeys.push(key);
    }
  });

  // ------------------------------------------------------------ turns

  // The show waits for its turn when it is far enough ahead of what is
  // heard. It gets it at the next animation frame or, when those do not
  // come (a hidden tab) or come late, at the sound output's next word; a
  // timer stands in for both when the page is silent and hidden.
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

  // ------------------------------------------------------------ sound

  const audio = {
    ctx: null, node: null, rate: 48000, channels: 2, clock: null, underruns: 0, underrunFrames: 0, played: 0,
    sentFrames: 0, outputLatencyMs: 0, baseLatencyMs: 0, openMs: null,
  };

  function soundAvailable() {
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
  // when the page has had no click and the context is still suspended
  // after REFUSAL_MS, that is a refusal; otherwise the browser is only
  // slow (Firefox can take seconds), and the page waits for it.
  const REFUSAL_MS = 1000;
  const SLOW_NOTE_MS = 300;

  function refusedOutright() {
    try {
      return !!navigator.getAutoplayPolicy && navigator.getAutoplayPolicy('audiocontext') === 'disallowed';
    } catch (e) {
      return false;
    }
  }

  function hadClick() {
    return !navigator.userActivation || navigator.userActivation.hasBeenActive;
  }

  // Resolves 'running' or 'refused'.
  function contextStarts(ctx) {
    return new Promise((resolve) => {
      if (ctx.state === 'running') return resolve('running');
      ctx.resume().then(() => resolve('running'), () => {});
      ctx.addEventListener('statechange', () => ctx.state === 'running' && resolve('running'));
      if (!hadClick()) setTimeout(() => ctx.state !== 'running' && resolve('refused'), REFUSAL_MS);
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
    offerStart();
    say('Silent: the browser did not let the page play sound. The music runs on the clock; press Start to hear it from the beginning.');
    return false;
  }

  async function audioOpen(rate, channels, bits, silentReason) {
    audio.outputLatencyMs = audio.baseLatencyMs = 0;
    audio.rate = rate;
    audio.channels = channels;
    audio.clock = null;
    audio.underruns = audio.underrunFrames = audio.played = audio.sentFrames = 0;
    if (silentReason === 1) {
      say('Silent: "No Sound" is set up. The music runs on the clock.');
      return false;
    }
    if (silentReason === 2 || !soundAvailable()) {
      say('Silent: ' + (noSoundHere() || 'this browser has no Web Audio') + '. The music runs on the clock.');
      return false;
    }
    if (refusedOutright()) return refused();
    const t0 = performance.now();
    let ctx = null;
    try {
      ctx = new AudioContext({ sampleRate: rate, latencyHint: 'playback' });
      await waitingSaying('loading the sound output', ctx.audioWorklet.addModule('audio-worklet.js'));
      const node = new AudioWorkletNode(ctx, 'show-output', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { channels },
      });
      const clock = new ShowHeardClock(rate);
      node.port.onmessage = (e) => {
        const m = e.data;
        if (m.type !== 'played') return;
        clock.report(m.music, m.frame, m.underrunFrames, performance.now());
        audio.played = m.music;
        audio.underruns = m.underruns;
        audio.underrunFrames = m.underrunFrames;
        // The animation frames give the turns while they come.
        if (document.hidden || performance.now() - lastAnimationFrame > ANIMATION_LATE_MS) giveTurn();
      };
      node.connect(ctx.destination);
      const answer = await waitingSaying('waiting for the browser', contextStarts(ctx));
      if (answer !== 'running') {
        ctx.close();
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
      if (ctx) ctx.close().catch(() => {});
      say('Silent: Web Audio could not be opened here. The music runs on the clock.');
      return false;
    }
  }

  function audioPush(samples, frames) {
    if (!audio.node) return;
    audio.node.port.postMessage({ type: 'chunk', samples }, [samples.buffer]);
    audio.sentFrames += frames;
  }

  function audioPlay() {
    if (audio.node) audio.node.port.postMessage({ type: 'play' });
  }

  function audioEnd() {
    if (audio.node) audio.node.port.postMessage({ type: 'end' });
  }

  function audioStop() {
    if (audio.node) audio.node.port.postMessage({ type: 'stop' });
  }

  function audioClose() {
    if (audio.ctx) {
      audio.outputLatencyMs = audioOutputLatencyMs();
      audio.baseLatencyMs = 1000 * (audio.ctx.baseLatency || 0);
      audio.ctx.close();
    }
    audio.ctx = null;
    audio.node = null;
  }

  function audioOutputLatencyMs() {
    const ctx = audio.ctx;
    if (!ctx) return audio.outputLatencyMs;
    return 1000 * (ctx.outputLatency || ctx.baseLatency || 0);
  }

  // Frames of the music heard at performance time atMs.
  function audioHeardFrames(atMs) {
    if (!audio.ctx || !audio.clock) return -1;
    const ts = audio.ctx.getOutputTimestamp ? audio.ctx.getOutputTimestamp() : null;
    const f = audio.clock.heard(atMs, ts, performance.now(), audioOutputLatencyMs() / 1000);
    return Math.min(f, audio.sentFrames);
  }

  // ------------------------------------------------------------ the show

  let instance = null;
  let running = false;

  // The Start button, offered whenever the page asks for it.
  function offerStart() {
    startButton.disabled = false;
    startButton.textContent = 'Start';
    startButton.hidden = false;
    againButton.hidden = true;
  }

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
    timingLog = readTimingLog();
    setState(code === 0 ? 'ended' : 'failed');
    menuScreen = null;
    graphicsMode(false);
    if (code === 0) say('The show has ended.');
    else say('The show stopped (exit status ' + code + ').');
    againButton.hidden = false;
    startButton.hidden = true;
  }

  // The timing log as the instance has written it so far.
  function readTimingLog() {
    try {
      return instance.FS.readFile('/timing.log', { encoding: 'utf8' });
    } catch (e) {
      return null;
    }
  }

  const page = {
    waitTurn, draw, graphicsMode, textScreen, nextMenuKey, soundAvailable, audioOpen, audioPush, audioPlay, audioEnd,
    audioClose, audioHeardFrames, audioOutputLatencyMs, showEnded,
    audioChannels: () => audio.channels,
    audioUnderruns: () => audio.underruns,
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
      audioStop();
      audioClose();
      keyWaiter = null;
      pendingKeys.length = 0;
      turnWaiter = null;
      menuScreen = null;
    }
    const run = ++currentRun;
    instance = null;
    running = true;
    ++runs;
    clickTime = performance.now();
    firstFrameTime = null;
    musicHeard = false;
    consoleText = '';
    timingLog = null;
    frameLog = [];
    exitStatus = null;
    Object.assign(status, { retrace: 0, position: 0, pattern: 0, row: 0, call: 0 });
    startButton.disabled = true;
    startButton.hidden = true;
    againButton.hidden = true;
    say('');
    const menu = params.get('menu') === '1';
    const pace = params.get('pace');
    const noSound = params.get('sound') === 'none';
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
      setState('failed');
      say('The show could not be loaded: ' + e);
      againButton.hidden = false;
      return;
    }
    if (run !== currentRun) return;
    instance = created;
    instance.FS.mkdir('/show');
    for (const name of Object.keys(files)) {
      if (files[name]) instance.FS.writeFile('/show/' + name, files[name]);
    }
    setState(menu ? 'menu' : 'running');
    graphicsMode(false);
    instance.callMain(menu ? ['menu'] : []);
  }

  startButton.addEventListener('click', start);
  againButton.addEventListener('click', start);

  // For tests and the curious.
  window.show = {
    status: () => Object.assign({}, status),
    // The timing log (platform/player/timing_log.h), also while the show plays.
    timingLog: () => (running && instance ? readTimingLog() : timingLog),
    // A line for each picture drawn, as show-capture --hashes writes them.
    frameLog: () => frameLog.join(''),
    consoleText: () => consoleText,
    exitStatus: () => exitStatus,
    runs: () => runs, // starts of the show in this page
    start,
    // What the page measured: the click to the first frame with the
    // music playing, and the sound output's counters.
    figures: () => ({
      clickToFirstFrameMs: firstFrameTime,
      audio: audio.ctx || audio.sentFrames
        ? { rate: audio.rate, sentFrames: audio.sentFrames, played: audio.played, underruns: audio.underruns,
          underrunFrames: audio.underrunFrames, openMs: audio.openMs,
          heardBy: audio.clock ? { timestamp: audio.clock.timestampAnswers, count: audio.clock.countAnswers } : null,
          outputLatencyMs: audio.ctx ? audioOutputLatencyMs() : audio.outputLatencyMs,
          baseLatencyMs: audio.ctx ? 1000 * (audio.ctx.baseLatency || 0) : audio.baseLatencyMs }
        : null,
    }),
    // The 320x200 picture as drawn on the page, RGBA: from the frame's own
    // canvas, and read back from the screen's canvas at the middle of each
    // of its (whole-number sized) pixels.
    pixels: () => Array.from(smallCtx.getImageData(0, 0, WIDTH, HEIGHT).data),
    screenPixels: () => {
      const stepX = screen.width / WIDTH;
      const stepY = screen.height / HEIGHT;
      const all = screenCtx.getImageData(0, 0, screen.width, screen.height).data;
      const out = new Array(WIDTH * HEIGHT * 4);
      for (let y = 0; y < HEIGHT; ++y) {
        for (let x = 0; x < WIDTH; ++x) {
          const at = 4 * ((y * stepY + (stepY >> 1)) * screen.width + x * stepX + (stepX >> 1));
          for (let c = 0; c < 4; ++c) out[4 * (y * WIDTH + x) + c] = all[at + c];
        }
      }
      return out;
    },
  };

  (async function boot() {
    drawText();
    const ok = await loadDefaultFiles();
    if (!ok) {
      setState('failed');
      return;
    }
    startButton.disabled = false;
    startButton.textContent = 'Start';
    if (params.get('autoplay') === '1') start();
  })();
})();
