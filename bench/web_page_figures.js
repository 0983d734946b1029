// Plays the whole show on the page in chromium and prints its figures:
// CPU time of chromium's processes over the show (by process type, from
// /proc), time from the click on Start to the first frame with the music
// playing, bytes transferred to start, underruns of the sound output, and
// the page's timing log (written to a file for live_timing_figures.py).
//
//   node bench/web_page_figures.js [--windowed] [--query Q] [--log FILE] [--screenshot FILE]
//
// Needs tests/browser's packages (npm ci there) and build-web/ (scripts/web.sh build).
// --windowed runs chromium with a window (under Xvfb, DISPLAY set) and its
// sound going to the default PulseAudio sink.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const support = require('../tests/browser/support');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const windowed = args.includes('--windowed');
const query = option('--query', '');
const logFile = option('--log', null);
const screenshot = option('--screenshot', null);
// Stop after this many seconds of the show instead of at its end (for a
// quick look; the figures are for the whole show).
const seconds = Number(option('--seconds', 0));

const CLOCK_TICKS = 100; // USER_HZ on Linux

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

function kindOf(pid) {
  try {
    // Chromium rewrites the titles of its children: arguments may be
    // joined by spaces.
    const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
    const type = (cmd.find((a) => a.startsWith('--type=')) || '--type=browser').slice(7);
    const sub = cmd.find((a) => a.startsWith('--utility-sub-type='));
    return sub ? `${type}:${sub.slice(19).replace(/\.mojom\..*/, '')}` : type;
  } catch (e) {
    return null;
  }
}

function cpuSeconds(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(f[11]) + Number(f[12])) / CLOCK_TICKS; // utime + stime
  } catch (e) {
    return null;
  }
}

// CPU seconds per process kind; processes are remembered by pid so that
// those that end before the second look still count up to the first.
function cpuByKind(root) {
  const out = new Map();
  for (const pid of processTree(root)) {
    const kind = kindOf(pid);
    const cpu = cpuSeconds(pid);
    if (kind !== null && cpu !== null) out.set(pid, { kind, cpu });
  }
  return out;
}

(async () => {
  const server = await support.startServer(support.webOut);
  const puppeteer = require(require.resolve('puppeteer-core', { paths: [path.join(__dirname, '..', 'tests', 'browser')] }));
  const profile = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'show-chromium-'));
  // Chromium's own autoplay policy: the click on Start lets the sound play.
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: !windowed, userDataDir: profile,
    defaultViewport: windowed ? null : { width: Number(process.env.VW || 1280), height: Number(process.env.VH || 960) },
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--window-size=1280,1000', '--window-position=0,0'],
  });

  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  let bytes = 0;
  const files = [];
  const urls = new Map();
  cdp.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response.url));
  cdp.on('Network.loadingFinished', (e) => {
    bytes += e.encodedDataLength;
    files.push([urls.get(e.requestId), e.encodedDataLength]);
  });

  await page.goto(server.url + (query ? '?' + query : ''), { waitUntil: 'load' });
  await page.waitForSelector('#start:not([disabled])');
  const browserPid = browser.process().pid;
  const before = cpuByKind(browserPid);
  const t0 = Date.now();
  await page.click('#start'); // a real click: the browser lets the sound play
  await page.waitForFunction(() => window.show.figures().clickToFirstFrameMs !== null, { timeout: 60000 });
  const startBytes = bytes;
  const startFiles = files.slice();
  if (screenshot) {
    // In the first zoom banner, its trails well grown.
    await support.pollUntil(page, () => window.show.status().call >= 7, null, 60000);
    await new Promise((r) => setTimeout(r, 4000));
    await page.screenshot({ path: screenshot });
  }
  if (seconds > 0) await new Promise((r) => setTimeout(r, seconds * 1000));
  else await support.waitForState(page, ['ended', 'failed'], 400000);
  const wall = (Date.now() - t0) / 1000;
  const after = cpuByKind(browserPid);
  const result = await page.evaluate(() => ({ status: window.show.status(), figures: window.show.figures(), log: window.show.timingLog() }));

  const kinds = new Map();
  for (const [pid, a] of after) {
    const b = before.get(pid);
    const used = a.cpu - (b && b.kind === a.kind ? b.cpu : 0);
    kinds.set(a.kind, (kinds.get(a.kind) || 0) + used);
  }
  for (const [pid, b] of before) {
    if (!after.has(pid)) kinds.set(b.kind + ' (ended)', (kinds.get(b.kind + ' (ended)') || 0) + 0);
  }

  console.log(`page: ${windowed ? 'windowed chromium (Xvfb, PulseAudio)' : 'headless chromium'}, ${query || 'no query'}; ` +
    `show ${result.status.state} after ${wall.toFixed(1)} s of wall time`);
  let total = 0;
  for (const [kind, cpu] of [...kinds].sort((a, b) => b[1] - a[1])) {
    total += cpu;
    console.log(`cpu: ${kind.padEnd(24)} ${cpu.toFixed(2)} s = ${((100 * cpu) / wall).toFixed(1)}% of one core`);
  }
  console.log(`cpu: all chromium processes      ${total.toFixed(2)} s = ${((100 * total) / wall).toFixed(1)}% of one core`);
  console.log(`start: click to the first frame with the music playing: ${result.figures.clickToFirstFrameMs.toFixed(0)} ms`);
  console.log(`start: bytes transferred (encoded, cache off) to the first frame: ${startBytes} ` +
    `(${startFiles.map(([u, n]) => `${path.basename(new URL(u).pathname) || 'index'} ${n}`).join(', ')})`);
  const a = result.figures.audio;
  if (a) {
    console.log(`audio: ${a.rate} Hz, ${a.sentFrames} frames sent, ${a.played} played, underruns ${a.underruns} ` +
      `(${a.underrunFrames} frames), output latency ${a.outputLatencyMs.toFixed(1)} ms, base latency ${a.baseLatencyMs.toFixed(1)} ms`);
  } else {
    console.log('audio: silent');
  }
  console.log(`console errors: ${errors.length}${errors.length ? ': ' + errors.join(' | ') : ''}`);
  if (logFile && result.log) fs.writeFileSync(logFile, result.log);

  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  server.stop();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
