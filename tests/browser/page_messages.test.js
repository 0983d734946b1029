// What the page says always names something the visitor can do now: when
// it says "press Start", Start is there; a file it cannot use is named as
// ignored; one file picked alone goes with the page's own copy of the
// other. In chromium, whose autoplay policy blocks sound before a click.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const s = require('./support');

const note = (page) => page.$eval('#note', (n) => n.textContent);
const startOffered = (page) => page.$eval('#start', (b) => !b.hidden && !b.disabled && b.getClientRects().length > 0);

// Whatever the page says, "press Start" comes with a Start button.
async function saysOnlyWhatCanBeDone(page) {
  const said = await note(page);
  if (/press Start/i.test(said)) assert.ok(await startOffered(page), `"${said}" but no Start button`);
  return said;
}

describe('the page says what can be done', () => {
  let site, server, withSound, blocked, picks, shortDataNative;

  before(async () => {
    site = s.siteRoot();
    const standin = s.standinDir(path.join(site.fixtures, 'standin'));
    // Files as a visitor might pick them.
    picks = path.join(site.fixtures, 'picks');
    fs.mkdirSync(picks);
    fs.writeFileSync(path.join(picks, 'short.dat'), fs.readFileSync(path.join(standin, 'salvek.dat')).subarray(0, 1000));
    fs.copyFileSync(path.join(standin, 'rof-dabb.xm'), path.join(picks, 'song.xm'));
    fs.writeFileSync(path.join(picks, 'photo.png'), Buffer.from('\x89PNG\r\n\x1a\nnot a show file'));
    fs.writeFileSync(path.join(picks, 'another.dat'), Buffer.alloc(10));
    const shortData = path.join(site.fixtures, 'short-data');
    fs.mkdirSync(shortData);
    fs.copyFileSync(path.join(picks, 'short.dat'), path.join(shortData, 'salvek.dat'));
    fs.copyFileSync(path.join(standin, 'rof-dabb.xm'), path.join(shortData, 'rof-dabb.xm'));
    shortDataNative = s.nativeConsole(shortData);
    server = await s.startServer(site.root);
    withSound = await s.launchBrowser({ sound: true });
    blocked = await s.launchBrowser({ sound: false });
  });

  after(async () => {
    for (const b of [withSound, blocked]) if (b) await b.close();
    if (server) server.stop();
    if (site) site.remove();
  });

  test('after a blocked autoplay the page says press Start, and Start plays the show again with sound', async () => {
    const { page, messages } = await s.openPage(blocked.browser, server.url + 'page/?autoplay=1');
    // Nothing is evaluated in the page before this (an evaluation counts
    // as a click to chromium).
    const said = await s.waitForConsole(messages, /^show: (Sound|Silent)/, 30000);
    assert.match(said, /did not let the page play sound.*press Start/);
    await saysOnlyWhatCanBeDone(page);
    assert.ok(await startOffered(page));
    assert.equal((await s.status(page)).state, 'running', 'the show runs silent meanwhile');
    await page.click('#start');
    await s.pollUntil(page, () => window.show.runs() === 2 && /^Sound/.test(document.getElementById('note').textContent), null, 20000);
    assert.match(await note(page), /^Sound: Web Audio, 48000 Hz/);
    assert.equal(await startOffered(page), false, 'Start is gone once it has been pressed');
    const st = await s.status(page);
    await page.waitForFunction((r) => window.show.status().retrace > r + 70, { timeout: 10000 }, st.retrace);
    await page.close();
  });

  // Files picked before the show. start: what pressing Start then gives
  // (null: the page asks for nothing and Start is left as it was).
  const ownFiles = [
    { name: 'a file that is neither .dat nor .xm', files: ['photo.png'],
      says: /^No file taken.*Ignored: photo\.png \(neither \.dat nor \.xm\)/, start: null },
    { name: 'a data file alone', files: ['short.dat'],
      says: /^Your files: short\.dat as salvek\.dat, the page's own rof-dabb\.xm\. Press Start\.$/, start: 'short-data' },
    { name: 'a module alone', files: ['song.xm'],
      says: /^Your files: song\.xm as rof-dabb\.xm, the page's own salvek\.dat\. Press Start\.$/, start: 'running' },
    { name: 'a data file and a picture', files: ['short.dat', 'photo.png'],
      says: /^Your files: short\.dat as salvek\.dat, the page's own rof-dabb\.xm\. Ignored: photo\.png \(neither \.dat nor \.xm\)\. Press Start\.$/,
      start: 'short-data' },
    { name: 'two data files', files: ['short.dat', 'another.dat'],
      says: /short\.dat as salvek\.dat.*Ignored: another\.dat \(one \.dat is enough\)/, start: 'short-data' },
  ];
  for (const c of ownFiles) {
    test(`own files: ${c.name}`, async () => {
      const { page, errors } = await s.openPage(withSound.browser, server.url + 'page/?sound=none');
      await page.waitForSelector('#start:not([disabled])');
      await (await page.$('#files')).uploadFile(...c.files.map((f) => path.join(picks, f)));
      await page.waitForFunction(() => document.getElementById('note').textContent !== '');
      assert.match(await saysOnlyWhatCanBeDone(page), c.says);
      if (c.start === 'short-data') {
        await page.click('#start');
        const st = await s.waitForState(page, ['failed', 'ended'], 30000);
        assert.equal(st.state, 'failed');
        assert.equal(await page.evaluate(() => window.show.consoleText()), shortDataNative.text);
      } else if (c.start === 'running') {
        await page.click('#start');
        await s.pollUntil(page, () => window.show.status().retrace > 70, null, 20000);
        assert.equal((await s.status(page)).state, 'running');
      }
      assert.deepEqual(errors(), []);
      await page.close();
    });
  }

  test('files picked during the show: the page offers Start, which plays the show again with them', async () => {
    const { page, errors } = await s.openPage(withSound.browser, server.url + 'page/?autoplay=1');
    await s.pollUntil(page, () => window.show.status().retrace > 70, null, 20000);
    await (await page.$('#files')).uploadFile(path.join(picks, 'short.dat'));
    await page.waitForFunction(() => document.getElementById('note').textContent.startsWith('Your files'));
    assert.match(await saysOnlyWhatCanBeDone(page), /Press Start to play the show again with them/);
    assert.ok(await startOffered(page));
    assert.equal((await s.status(page)).state, 'running', 'the show plays on until Start is pressed');
    await page.click('#start');
    const st = await s.waitForState(page, ['failed', 'ended'], 30000);
    assert.equal(st.state, 'failed');
    assert.equal(await page.evaluate(() => window.show.runs()), 2);
    // Only the new run printed: the one it replaced is silent for good.
    assert.equal(await page.evaluate(() => window.show.consoleText()), shortDataNative.text);
    assert.equal(await page.evaluate(() => window.show.exitStatus()), shortDataNative.status);
    await saysOnlyWhatCanBeDone(page);
    assert.deepEqual(errors(), []);
    await page.close();
  });
});
