// What the page's tests share: a static server over the built page (and
// over fixture folders beside it), Debian's chromium driven headless by
// puppeteer-core, and a page opened with its console recorded.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const repo = path.resolve(__dirname, '..', '..');
// The page as scripts/web.sh builds it; SHOW_WEB_OUT points elsewhere.
const webOut = process.env.SHOW_WEB_OUT || path.join(repo, 'build-web');
// The native build, for show-capture and show-data.
const nativeBin = process.env.SHOW_NATIVE_BIN || path.join(repo, 'build', 'bin');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

// Resolves once something listens on the port of 127.0.0.1, within ms.
async function waitForPort(port, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const ok = await new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => {
        c.end();
        resolve(true);
      });
      c.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('nothing answered on port ' + port);
}

// python3 -m http.server over `dir`, on a free port of 127.0.0.1.
async function startServer(dir) {
  const port = await freePort();
  const proc = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', String(port), '--directory', dir], {
    stdio: 'ignore',
  });
  // Not left behind when the tests end early.
  const stop = () => proc.kill();
  process.on('exit', stop);
  await waitForPort(port, 10000);
  return { url: `http://127.0.0.1:${port}/`, stop };
}

// sound: true lets the page play without a click (as a visitor's click
// would); false leaves chromium's own policy, which keeps sound blocked
// until the page has had a click.
async function launchBrowser({ sound = true, args: extraArgs = [] } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'show-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: profile,
    args: [
      '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      ...(sound ? ['--autoplay-policy=no-user-gesture-required'] : []), ...extraArgs,
    ],
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// Opens `url`; every console message and page error is kept.
async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  const messages = [];
  page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => messages.push({ type: 'pageerror', text: String(e) }));
  page.on('requestfailed', (r) => messages.push({ type: 'requestfailed', text: r.url() }));
  await page.goto(url, { waitUntil: 'load' });
  return { page, messages, errors: () => messages.filter((m) => m.type === 'error' || m.type === 'pageerror') };
}

// Waits for a console message matching `pattern` without running anything
// in the page (puppeteer's evaluations count as a user's gesture, which
// would let the page play sound).
async function waitForConsole(messages, pattern, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const m = messages.find((x) => pattern.test(x.text));
    if (m) return m.text;
    if (Date.now() > until) throw new Error('no console message matching ' + pattern);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const status = (page) => page.evaluate(() => window.show.status());

// Evaluates `fn(arg)` in the page every `every` ms until it is true. Long
// waits are polled from here: one evaluation that waits in the page may
// not outlast puppeteer's protocol timeout.
async function pollUntil(page, fn, arg, ms, every = 100) {
  const until = Date.now() + ms;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > until) throw new Error(`waited ${ms} ms in vain for ${fn}`);
    await new Promise((r) => setTimeout(r, every));
  }
}

async function waitForState(page, states, ms) {
  await pollUntil(page, (s) => s.includes(window.show.status().state), states, ms);
  return status(page);
}

// A folder with salvek.dat and rof-dabb.xm, made by the native tools.
function standinDir(dir) {
  fs.mkdirSync(dir, { recursive: true });
  execFileSync(path.join(nativeBin, 'show-data'), ['standin', dir], { stdio: 'ignore' });
  return dir;
}

module.exports = {
  freePort, waitForPort, repo, webOut, nativeBin, startServer, launchBrowser, openPage, waitForConsole, pollUntil, status, waitForState, standinDir,
};

// The show's console as the native program prints it for a data folder:
// standard output and error through one pipe, and the exit status.
function nativeConsole(dataDir) {
  const { spawnSync } = require('node:child_process');
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'show-native-')), 'console.txt');
  const fd = fs.openSync(out, 'w');
  const r = spawnSync(path.join(nativeBin, 'show-capture'), ['--data', dataDir, '--no-progress'], { stdio: ['ignore', fd, fd] });
  fs.closeSync(fd);
  const text = fs.readFileSync(out, 'utf8');
  fs.rmSync(path.dirname(out), { recursive: true, force: true });
  return { text, status: r.status };
}

// A folder to serve: the built page as page/, fixture folders beside it.
function siteRoot() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'show-site-'));
  fs.symlinkSync(webOut, path.join(root, 'page'));
  fs.mkdirSync(path.join(root, 'fixtures'));
  return { root, fixtures: path.join(root, 'fixtures'), remove: () => fs.rmSync(root, { recursive: true, force: true }) };
}

// Order table, tempo and rows per pattern of an XM file.
function xmShape(bytes) {
  const b = Buffer.from(bytes);
  const headerSize = b.readUInt32LE(60);
  const songLength = b.readUInt16LE(64);
  const patterns = b.readUInt16LE(70);
  const speed = b.readUInt16LE(76);
  const bpm = b.readUInt16LE(78);
  const order = Array.from(b.subarray(80, 80 + songLength));
  const rows = [];
  let at = 60 + headerSize;
  for (let p = 0; p < patterns; ++p) {
    const patternHeader = b.readUInt32LE(at);
    rows.push(b.readUInt16LE(at + 5));
    at += patternHeader + b.readUInt16LE(at + 7);
  }
  return { order, rows, speed, bpm, rowsPerSecond: (bpm * 2) / 5 / speed };
}

// The rows the page's status passes over `ms` of real time, in a tab
// (evaluate: a function run in the page, as puppeteer's page.evaluate),
// against the rows the stand-in's one speed and tempo give in the same
// time. Each end is taken as a row begins.
async function rowsAgainstTempo(evaluate, ms) {
  const atNextRow = () => evaluate(() => new Promise((resolve) => {
    const row = window.show.status().row;
    const look = () => {
      const st = window.show.status();
      if (st.row !== row) resolve({ t: performance.now(), ...st });
      else setTimeout(look, 2);
    };
    look();
  }));
  const first = await atNextRow();
  await new Promise((r) => setTimeout(r, ms));
  const last = await atNextRow();
  const xm = xmShape(fs.readFileSync(path.join(webOut, 'rof-dabb.xm')));
  let counted = last.row - first.row;
  for (let p = first.position; p < last.position; ++p) counted += xm.rows[xm.order[p]];
  const seconds = (last.t - first.t) / 1000;
  return {
    first, last, counted, seconds, expected: seconds * xm.rowsPerSecond, patternPlayed: xm.order[last.position],
    says: `rows counted ${counted} over ${seconds.toFixed(2)} s, the tempo gives ${(seconds * xm.rowsPerSecond).toFixed(1)}`,
  };
}

module.exports.nativeConsole = nativeConsole;
module.exports.rowsAgainstTempo = rowsAgainstTempo;
module.exports.siteRoot = siteRoot;
module.exports.xmShape = xmShape;

// The native build's fixture writer (tests/web/web_fixtures.cpp): among
// its files, short-song.xm, whose 16-row patterns never reach row 32.
function writeFixtures(dir) {
  execFileSync(path.join(nativeBin, 'web-fixtures'), [dir]);
  return dir;
}
module.exports.writeFixtures = writeFixtures;

// The native show-capture's fingerprint of every frame of the show in a
// data folder (--hashes): retrace -> its line, newline included.
function nativeHashes(dataDir) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'show-hashes-'));
  try {
    const file = path.join(work, 'hashes.txt');
    execFileSync(path.join(nativeBin, 'show-capture'), ['--data', dataDir, '--hashes', file, '--no-progress'], { stdio: 'ignore' });
    const byRetrace = new Map();
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
      if (line) byRetrace.set(Number(line.split('\t')[0]), line + '\n');
    }
    return byRetrace;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// The page's frame log (window.show.frameLog()) against the native
// fingerprints: how many pictures were drawn, over how much show time,
// and the lines that differ from the native line of their retrace.
function compareFrameLog(log, native) {
  const lines = log.split('\n').filter(Boolean);
  const retraces = lines.map((l) => Number(l.split('\t')[0]));
  const differing = lines.filter((l, i) => native.get(retraces[i]) !== l + '\n');
  const showSeconds = lines.length > 1 ? (retraces[retraces.length - 1] - retraces[0]) / RETRACES_PER_SECOND : 0;
  const ascending = retraces.every((r, i) => i === 0 || r > retraces[i - 1]);
  return { lines: lines.length, retraces, differing, showSeconds, ascending };
}
const RETRACES_PER_SECOND = 25175000 / (800 * 449);

module.exports.nativeHashes = nativeHashes;
module.exports.compareFrameLog = compareFrameLog;
module.exports.RETRACES_PER_SECOND = RETRACES_PER_SECOND;
