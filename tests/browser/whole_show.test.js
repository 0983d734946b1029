// The whole show in headless chromium, in real time (about three and a
// half minutes), with chromium blocking sound until a click, as browsers do: the
// page runs silent on the clock and says so. On the way the
// still picture is compared with the native capture of the same call of
// the scene order, pixel for pixel; at the end every picture drawn with
// show-capture's fingerprint of its retrace.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PNG } = require('pngjs');
const s = require('./support');

const STILL_PICTURE_CALL = 24; // still_picture_scene in the scene order

// The native frame in the middle of a call of the scene order, as RGBA.
function nativeFrameOfCall(dataDir, call) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'show-native-'));
  try {
    const capture = path.join(s.nativeBin, 'show-capture');
    const log = path.join(work, 'timeline.tsv');
    execFileSync(capture, ['--data', dataDir, '--log', log, '--no-progress'], { stdio: 'ignore' });
    const rows = fs.readFileSync(log, 'utf8').trim().split('\n').slice(1).map((l) => l.split('\t'));
    const begin = Number(rows.find((r) => Number(r[0]) === call && r[2] === 'begin')[3]);
    const end = Number(rows.find((r) => Number(r[0]) === call && r[2] === 'end')[3]);
    const middle = Math.floor((begin + end) / 2);
    execFileSync(capture, ['--data', dataDir, '--at', String(middle), '--at-dir', work, '--no-progress'], { stdio: 'ignore' });
    const png = PNG.sync.read(fs.readFileSync(path.join(work, `at-${String(middle).padStart(6, '0')}.png`)));
    assert.equal(png.width, 320);
    assert.equal(png.height, 200);
    return Array.from(png.data);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// The picture as the browser put it on screen, enlarged: a screenshot of
// the canvas, read back at the middle of each of the frame's pixels.
async function pictureOnScreen(page) {
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  const shot = PNG.sync.read(Buffer.from(await page.screenshot({ clip: box, type: 'png' })));
  const out = new Array(320 * 200 * 4);
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const at = 4 * (Math.floor(((y + 0.5) * shot.height) / 200) * shot.width + Math.floor(((x + 0.5) * shot.width) / 320));
      for (let c = 0; c < 4; ++c) out[4 * (y * 320 + x) + c] = shot.data[at + c];
    }
  }
  return out;
}

function differingPixels(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
  return n;
}

test('the whole show plays to its end, silent, with the still picture as native draws it', { timeout: 420000 }, async () => {
  const site = s.siteRoot();
  const standin = s.standinDir(path.join(site.fixtures, 'standin'));
  const expected = nativeFrameOfCall(standin, STILL_PICTURE_CALL);
  const native = s.nativeHashes(standin);
  const server = await s.startServer(site.root);
  const chromium = await s.launchBrowser({ sound: false });
  try {
    const { page, messages, errors } = await s.openPage(chromium.browser, server.url + 'page/?autoplay=1&data=../fixtures/standin/');
    const said = await s.waitForConsole(messages, /^show: (Sound|Silent)/, 30000);
    assert.match(said, /^show: Silent: the browser did not let the page play sound/);
    assert.match(await page.$eval('#note', (n) => n.textContent), /^Silent: the browser did not let/);
    assert.equal((await s.status(page)).state, 'running');

    await s.pollUntil(page, (c) => window.show.status().call === c, STILL_PICTURE_CALL, 300000, 200);
    // A few retraces for the picture to be drawn and painted.
    const r0 = (await s.status(page)).retrace;
    await page.waitForFunction((r) => window.show.status().retrace > r + 20, { timeout: 10000 }, r0);
    assert.equal((await s.status(page)).call, STILL_PICTURE_CALL);
    const drawn = await page.evaluate(() => window.show.pixels());
    assert.equal(differingPixels(drawn, expected), 0, 'the frame differs from the native one');
    assert.equal(differingPixels(await pictureOnScreen(page), expected), 0, 'the picture on screen differs from the native frame');

    const st = await s.waitForState(page, ['ended', 'failed'], 300000);
    assert.equal(st.state, 'ended');
    assert.equal(st.call, 26);
    assert.equal(await page.evaluate(() => window.show.exitStatus()), 0);
    assert.equal(await page.evaluate(() => window.show.consoleText()), '');
    assert.equal(await page.$eval('#again', (b) => b.hidden), false);
    assert.match(await page.$eval('#note', (n) => n.textContent), /The show has ended/);
    // Every picture the page drew is the native one of its retrace, the
    // last the show's last.
    const f = s.compareFrameLog(await page.evaluate(() => window.show.frameLog()), native);
    assert.deepEqual(f.differing.slice(0, 5), [], `${f.differing.length} of ${f.lines} pictures differ from show-capture's`);
    assert.ok(f.ascending, 'each picture drawn is of a later retrace than the one before');
    // (Pictures are handed over only when they change: the last drawn is
    // the last change, shown to the end.)
    const hash = (r) => native.get(r).split('\t')[1];
    assert.equal(hash(f.retraces[f.retraces.length - 1]), hash(Math.max(...native.keys())), 'the last picture drawn is the show\'s last');
    // The timing log: a line for each animation frame, the picture on
    // screen never going back, and the player's summary.
    const log = await page.evaluate(() => window.show.timingLog());
    const lines = log.trim().split('\n');
    const refreshes = lines.filter((l) => l.startsWith('F ')).map((l) => l.split(' ').slice(1).map(Number));
    assert.ok(refreshes.length > 20 * 150, `a line for each animation frame: ${refreshes.length}`);
    assert.ok(refreshes.every((r, i) => i === 0 || r[2] >= refreshes[i - 1][2]), 'the retrace on screen never goes back');
    const summary = new Map(lines.filter((l) => l.startsWith('S ')).map((l) => [l.split(' ')[1], Number(l.split(' ')[2])]));
    assert.equal(summary.get('pictures'), f.lines, 'the summary counts the pictures drawn');
    assert.equal(summary.get('pictures'), refreshes.filter((r) => r[3] === 1).length);
    for (const key of ['lateness_p50_ms', 'lateness_p99_ms', 'underruns', 'run_ms']) assert.ok(summary.has(key), key);
    assert.deepEqual(errors(), []);
  } finally {
    await chromium.close();
    server.stop();
    site.remove();
  }
});
