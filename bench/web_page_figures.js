// The page's figures in each browser engine, side by side in one run:
//   - CPU time of all the browser's processes over the same stretch
//     (--seconds, 40 by default) for the show's page, playing with sound
//     from its Start, the same page silent (?sound=none), and a bare page
//     that draws a new 320x200 picture scaled to 1280x880 at every
//     animation frame (bench/bare_page/, the yardstick); and, once, the
//     native window (build/bin/show under Xvfb, SDL's disk audio driver
//     standing in for the sound card) over the same stretch;
//   - pictures drawn a second, and the lateness of each picture against
//     the heard music (the heard time as the animation frame reaches the
//     screen less the start of the picture's retrace), p50 and p99, from
//     the page's timing log;
//   - underruns of the sound output with the tab hidden behind another
//     for --hidden seconds (60 by default; chromium and firefox), the music
//     played meanwhile, and whether the picture right after the tab's
//     return is the one of the heard time (show-capture's fingerprints show
//     nothing new between the retrace drawn and the one heard).
//
//   node bench/web_page_figures.js [--seconds S] [--hidden S] [--engines chromium,firefox,webkit]
//
// Needs build-web/ (scripts/web.sh build), tests/browser's packages (npm ci
// there), and for WebKitGTK Xvfb; the sound goes to the default PulseAudio
// sink (web_page_figures.sh gives it a null sink of its own).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const support = require('../tests/browser/support');
const { spawn } = require('node:child_process');
const { engines, startXvfb } = require('../tests/browser/engines');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const seconds = Number(option('--seconds', 40));
const hiddenSeconds = Number(option('--hidden', 60));
const wanted = option('--engines', 'chromium,firefox,webkit').split(',');

const CLOCK_TICKS = 100; // USER_HZ on Linux
const RETRACE_MS = 14368000000 / 1007 / 1e6;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function processTree(root) {
  const children = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch (e) { /* gone */ }
  }
  const all = [];
  const walk = (p) => {
    all.push(p);
    for (const c of children.get(p) || []) walk(c);
  };
  walk(root);
  return all;
}

// CPU seconds (user + system) of each process under root, by pid.
function cpuByPid(root) {
  const out = new Map();
  for (const pid of processTree(root)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(pid, (Number(f[11]) + Number(f[12])) / CLOCK_TICKS);
    } catch (e) { /* gone */ }
  }
  return out;
}

// CPU seconds of all the browser's processes while `during` runs, and the
// wall time it took.
async function measureCpu(root, during) {
  const before = cpuByPid(root);
  const t0 = Date.now();
  await during();
  const wall = (Date.now() - t0) / 1000;
  let cpu = 0;
  for (const [pid, c] of cpuByPid(root)) cpu += c - (before.get(pid) || 0);
  return { cpu, wall, percent: (100 * cpu) / wall };
}

function percentile(values, p) {
  if (values.length === 0) return NaN;
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
}

// The pictures put on screen in the timing log's lines after the first
// `from`: their lateness against the heard music, in ms.
function lateness(log, from) {
  const lines = (log || '').split('\n').slice(from).filter((l) => l.startsWith('F '));
  return lines.map((l) => l.split(' ').map(Number)).filter((f) => f[4] === 1).map((f) => f[2] - f[3] * RETRACE_MS);
}

const pageState = () => ({
  st: window.show.status(), f: window.show.figures(), frames: window.show.frameLog().split('\n').length - 1,
  log: window.show.timingLog(), note: document.getElementById('note').textContent,
});

// The show's page opened, started and past the first two calls of the
// scene order (the load and the first pictures).
async function startedShow(engine, url, query) {
  const tab = await engine.open(url + 'show/' + query);
  for (let i = 0; i < 200 && (await tab.evaluate(() => document.getElementById('start').disabled)); ++i) await sleep(100);
  await tab.click('#start');
  for (let i = 0; i < 600 && (await tab.evaluate(() => window.show.status().call < 3)); ++i) await sleep(100);
  await sleep(2000);
  return tab;
}

async function showFigures(engine, url, native) {
  const tab = await startedShow(engine, url, '');
  const a = await tab.evaluate(pageState);
  const m = await measureCpu(engine.pid, () => sleep(seconds * 1000));
  const b = await tab.evaluate(pageState);
  const late = lateness(b.log, (a.log || '').split('\n').length - 1);
  const out = {
    cpu: m, note: b.note, pictures: (b.frames - a.frames) / m.wall,
    lateP50: percentile(late, 50), lateP99: percentile(late, 99), underruns: b.f.audio ? b.f.audio.underruns : null,
    heardBy: b.f.audio && b.f.audio.heardBy,
  };
  if (engine.hide && hiddenSeconds > 0 && b.f.audio) {
    const before = await tab.evaluate(() => ({ t: performance.now(), f: window.show.figures() }));
    await engine.hide(tab, hiddenSeconds * 1000);
    const after = await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve({
      t: performance.now(), f: window.show.figures(), st: window.show.status(), log: window.show.frameLog(),
    })))));
    const lines = after.log.trim().split('\n');
    const drawn = Number(lines[lines.length - 1].split('\t')[0]);
    const hash = (r) => (native.get(r) || '').split('\t')[1];
    let due = drawn <= after.st.retrace;
    for (let r = drawn + 1; due && r <= after.st.retrace; ++r) due = hash(r) === hash(drawn);
    out.hidden = {
      underruns: after.f.audio.underruns - before.f.audio.underruns,
      playedSeconds: (after.f.audio.played - before.f.audio.played) / after.f.audio.rate,
      wallSeconds: (after.t - before.t) / 1000,
      pictureDue: due,
    };
  }
  await tab.close();
  return out;
}

// The show page silent: its CPU and pictures.
async function silentFigures(engine, url) {
  const tab = await startedShow(engine, url, '?sound=none');
  const a = await tab.evaluate(pageState);
  const m = await measureCpu(engine.pid, () => sleep(seconds * 1000));
  const b = await tab.evaluate(pageState);
  await tab.close();
  return { cpu: m, pictures: (b.frames - a.frames) / m.wall };
}

// The native window over the same stretch, from the third call of the
// scene order on as the pages (the load and the first calls take the same
// few seconds).
async function nativeFigures(dataDir) {
  const { display, xvfb } = await startXvfb('1024x768x24');
  try {
    const show = spawn(path.join(support.nativeBin, 'show'), [], {
      cwd: dataDir, stdio: 'ignore',
      env: { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'disk', SDL_DISKAUDIOFILE: '/dev/null' },
    });
    try {
      await sleep(6000);
      return { cpu: await measureCpu(show.pid, () => sleep(seconds * 1000)) };
    } finally {
      show.kill();
    }
  } finally {
    xvfb.kill();
  }
}

async function bareFigures(engine, url) {
  const tab = await engine.open(url + 'bare/');
  await sleep(2000);
  const a = await tab.evaluate(() => window.bare.frames());
  const m = await measureCpu(engine.pid, () => sleep(seconds * 1000));
  const b = await tab.evaluate(() => window.bare.frames());
  await tab.close();
  return { cpu: m, pictures: (b - a) / m.wall };
}

(async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'show-bench-site-'));
  fs.symlinkSync(support.webOut, path.join(root, 'show'));
  fs.symlinkSync(path.join(__dirname, 'bare_page'), path.join(root, 'bare'));
  const server = await support.startServer(root);
  const native = support.nativeHashes(support.webOut);
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`web page figures: ${seconds} s of CPU each, hidden ${hiddenSeconds} s; ${os.cpus().length} cores, load average before ${load}`);
  const rows = [];
  try {
    for (const name of wanted) {
      // Chromium with hidden tabs held back as a visitor's browser holds them.
      const engine = await engines[name]({ sound: true, throttled: true });
      try {
        const show = await showFigures(engine, server.url, native);
        const silent = await silentFigures(engine, server.url);
        const bare = await bareFigures(engine, server.url);
        rows.push({ name, show, silent, bare });
        const h = show.hidden;
        console.log(`${name}: show page ${show.cpu.percent.toFixed(1)}% of one core (${show.pictures.toFixed(1)} pictures/s), ` +
          `silent ${silent.cpu.percent.toFixed(1)}% (${silent.pictures.toFixed(1)} pictures/s), ` +
          `bare page ${bare.cpu.percent.toFixed(1)}% (${bare.pictures.toFixed(1)} pictures/s); ` +
          `lateness p50 ${show.lateP50.toFixed(1)} ms, p99 ${show.lateP99.toFixed(1)} ms; underruns ${show.underruns}; ` +
          `heard by ${JSON.stringify(show.heardBy)}; ${show.note}` +
          (h ? `; hidden ${h.wallSeconds.toFixed(1)} s: underruns ${h.underruns}, music played ${h.playedSeconds.toFixed(1)} s, ` +
            `the picture on return ${h.pictureDue ? 'is' : 'is NOT'} the one of the heard time` : '; hidden: not measured'));
      } finally {
        await engine.close();
      }
    }
  } finally {
    server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
  const nativeWindow = await nativeFigures(path.join(support.nativeBin, '..', 'run'));
  console.log(`native window: ${nativeWindow.cpu.percent.toFixed(1)}% of one core`);
  console.log('\n| engine | show page CPU, with sound / silent | bare page CPU | pictures/s show / bare | lateness p50 / p99 | underruns | hidden ' +
    `${hiddenSeconds} s: underruns, music played, picture on return |`);
  console.log('|---|---|---|---|---|---|---|');
  for (const r of rows) {
    const h = r.show.hidden;
    console.log(`| ${r.name} | ${r.show.cpu.percent.toFixed(1)}% / ${r.silent.cpu.percent.toFixed(1)}% | ${r.bare.cpu.percent.toFixed(1)}% | ` +
      `${r.show.pictures.toFixed(1)} / ${r.bare.pictures.toFixed(1)} | ${r.show.lateP50.toFixed(1)} / ${r.show.lateP99.toFixed(1)} ms | ` +
      `${r.show.underruns} | ${h ? `${h.underruns}, ${h.playedSeconds.toFixed(1)} s of ${h.wallSeconds.toFixed(1)} s, ${h.pictureDue ? 'at the heard time' : 'NOT at the heard time'}` : '—'} |`);
  }
  console.log(`| native window | ${nativeWindow.cpu.percent.toFixed(1)}% | | | | | |`);
  console.log(`load average after: ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
