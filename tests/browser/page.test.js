// The show's page in headless chromium: it plays at the music's pace,
// prints what the native show prints when the files are wrong, and its
// sound menu answers the keys.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const s = require('./support');


describe('the page', () => {
  let site, server, chromium, standin, shortSongFile;

  before(async () => {
    site = s.siteRoot();
    standin = s.standinDir(path.join(site.fixtures, 'standin'));
    // A salvek.dat cut short, and a module whose song never reaches row 32.
    const shortData = path.join(site.fixtures, 'short-data');
    fs.mkdirSync(shortData);
    fs.writeFileSync(path.join(shortData, 'salvek.dat'), fs.readFileSync(path.join(standin, 'salvek.dat')).subarray(0, 1000));
    fs.copyFileSync(path.join(standin, 'rof-dabb.xm'), path.join(shortData, 'rof-dabb.xm'));
    const shortSong = path.join(site.fixtures, 'short-song');
    fs.mkdirSync(shortSong);
    fs.copyFileSync(path.join(standin, 'salvek.dat'), path.join(shortSong, 'salvek.dat'));
    shortSongFile = path.join(shortSong, 'rof-dabb.xm');
    fs.copyFileSync(path.join(s.writeFixtures(path.join(site.fixtures, 'written')), 'short-song.xm'), shortSongFile);
    server = await s.startServer(site.root);
    chromium = await s.launchBrowser({ sound: true });
  });

  after(async () => {
    if (chromium) await chromium.close();
    if (server) server.stop();
    if (site) site.remove();
  });

  test('?autoplay=1 runs, the rows advance at the music tempo over 10 s, and the console has no errors', async () => {
    const { page, errors } = await s.openPage(chromium.browser, server.url + 'page/?autoplay=1');
    await s.waitForState(page, ['running'], 20000);
    // The rows are counted from the first zoom banner on, where the show
    // polls the music at every retrace; each end is taken as a row begins.
    await page.waitForFunction(() => window.show.status().call >= 7, { timeout: 20000, polling: 50 });
    // The stand-in keeps one speed and tempo throughout.
    const r = await s.rowsAgainstTempo((fn) => page.evaluate(fn), 10000);
    assert.equal(r.last.state, 'running');
    assert.ok(Math.abs(r.counted - r.expected) <= 3, r.says);
    assert.equal(r.last.pattern, r.patternPlayed, 'the pattern is the one the order table plays');
    assert.ok(r.last.retrace > r.first.retrace, 'the retraces advance');

    const note = await page.$eval('#note', (n) => n.textContent);
    assert.match(note, /^Sound: Web Audio, 48000 Hz, 16-bit stereo/);
    const figures = await page.evaluate(() => window.show.figures());
    assert.equal(figures.audio.underruns, 0, 'the output never ran dry');
    assert.ok(figures.audio.played > 9 * 48000, 'the output played the music');
    assert.deepEqual(errors(), []);
    await page.close();
  });

  const failures = [
    { name: 'a short salvek.dat', dir: 'short-data', line: /^salvek\.dat: .*\n$/m },
    { name: 'a module that never reaches row 32', dir: 'short-song', line: /^MIDAS error: Invalid module file\n/m },
  ];
  for (const c of failures) {
    test(`${c.name} given by ?data= prints what the native show prints and fails`, async () => {
      const native = s.nativeConsole(path.join(site.fixtures, c.dir));
      assert.notEqual(native.status, 0);
      const { page } = await s.openPage(chromium.browser, server.url + `page/?autoplay=1&data=../fixtures/${c.dir}/`);
      const st = await s.waitForState(page, ['failed', 'ended'], 30000);
      assert.equal(st.state, 'failed');
      const text = await page.evaluate(() => window.show.consoleText());
      assert.match(text, c.line);
      assert.equal(text, native.text);
      assert.equal(await page.evaluate(() => window.show.exitStatus()), native.status);
      // The text panel shows it, and the page offers another go.
      assert.ok((await page.$eval('#text', (t) => t.textContent)).includes(text.trim().split('\n').pop()));
      assert.equal(await page.$eval('#again', (b) => b.hidden), false);
      // Play again: a fresh instance of the show, which fails the same way
      // once more, and says so once.
      assert.equal(await page.evaluate(() => window.show.runs()), 1);
      await page.click('#again');
      await s.pollUntil(page, () => window.show.runs() === 2 && window.show.exitStatus() !== null, null, 30000);
      assert.equal((await s.status(page)).state, 'failed');
      assert.equal(await page.evaluate(() => window.show.consoleText()), native.text);
      await page.close();
    });
  }

  test('"Open your own files" plays the files picked, read in the page', async () => {
    // The picked data file is cut short: the show's message tells that it
    // was the one read, and nothing but the page itself was fetched.
    const { page, messages } = await s.openPage(chromium.browser, server.url + 'page/');
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    await page.waitForSelector('#start:not([disabled])');
    const input = await page.$('#files');
    await input.uploadFile(path.join(site.fixtures, 'short-data', 'salvek.dat'), path.join(standin, 'rof-dabb.xm'));
    await page.waitForFunction(() => document.getElementById('note').textContent.startsWith('Your files'));
    await page.click('#start');
    const st = await s.waitForState(page, ['failed', 'ended'], 30000);
    assert.equal(st.state, 'failed');
    assert.equal(await page.evaluate(() => window.show.consoleText()), s.nativeConsole(path.join(site.fixtures, 'short-data')).text);
    assert.deepEqual(requests.filter((u) => !u.startsWith(server.url + 'page/')), []);
    assert.deepEqual(messages.filter((m) => m.type === 'error'), []);
    await page.close();
  });

  test('?data= takes only a folder of the same site', async () => {
    for (const bad of ['https://example.com/', '//example.com/x/', '/etc/', 'a\\b/']) {
      const { page } = await s.openPage(chromium.browser, server.url + 'page/?autoplay=1&data=' + encodeURIComponent(bad));
      const st = await s.waitForState(page, ['failed', 'running', 'ended'], 10000);
      assert.equal(st.state, 'failed', bad);
      assert.match(await page.$eval('#note', (n) => n.textContent), /is not a folder of this site/, bad);
      await page.close();
    }
  });

  // Keys pressed in the menu, and what the show then does.
  const menuCases = [
    { keys: ['Escape'], console: 'User exit!\n', note: /^Sound: Web Audio, 48000 Hz, 16-bit stereo/ },
    { keys: ['ArrowDown', 'Enter'], console: '', note: /^Silent: "No Sound" is set up/ },
    { keys: ['Enter', 'ArrowUp', 'Enter', 'ArrowDown', 'Enter'], console: '', note: /^Sound: Web Audio, 44100 Hz, 16-bit mono/ },
    { keys: ['Enter', 'ArrowLeft', 'End', 'Enter'], console: '', note: /^Silent: "No Sound" is set up/ },
    { keys: ['Enter', 'Home', 'Enter', 'End', 'Enter'], console: '', note: /^Sound: Web Audio, 11025 Hz, 8-bit mono/ },
    // Page Up and Page Down as Home and End, Backspace as Left; any other
    // key changes nothing.
    { keys: ['Enter', 'PageUp', 'Enter', 'PageDown', 'Enter'], console: '', note: /^Sound: Web Audio, 11025 Hz, 8-bit mono/ },
    { keys: ['Enter', 'Backspace', 'PageDown', 'Enter'], console: '', note: /^Silent: "No Sound" is set up/ },
    { keys: ['x', 'ArrowRight', 'Escape'], console: 'User exit!\n', note: /^Sound: Web Audio, 48000 Hz, 16-bit stereo/ },
  ];
  for (const c of menuCases) {
    test(`the menu (?menu=1) after ${c.keys.join(' ')}`, async () => {
      const { page, errors } = await s.openPage(chromium.browser, server.url + 'page/?menu=1');
      await page.waitForSelector('#start:not([disabled])');
      await page.click('#start');
      await s.waitForState(page, ['menu'], 20000);
      await page.waitForFunction(() => document.getElementById('text').textContent.includes('Sound device'));
      const first = await page.$eval('#text', (t) => t.textContent);
      assert.match(first, /Use arrows to select, Enter to confirm or Esc to cancel/);
      assert.match(first, / > Web Audio/);
      assert.match(first, /No Sound/);
      assert.equal(first.split('\n').length, 25);
      for (const k of c.keys) await page.keyboard.press(k);
      await page.waitForFunction(() => window.show.status().state !== 'menu', { timeout: 10000 });
      await page.waitForFunction(() => /^(Sound|Silent)/.test(document.getElementById('note').textContent), { timeout: 10000 });
      const st = await s.status(page);
      assert.equal(st.state, 'running');
      assert.equal(await page.evaluate(() => window.show.consoleText()), c.console);
      assert.match(await page.$eval('#note', (n) => n.textContent), c.note);
      // The show plays on: its retraces advance.
      await page.waitForFunction((r) => window.show.status().retrace > r + 70, { timeout: 10000 }, st.retrace);
      assert.deepEqual(errors(), []);
      await page.close();
    });
  }

  test('the menu pages list the mixing rates and the output modes', async () => {
    const { page } = await s.openPage(chromium.browser, server.url + 'page/?menu=1');
    await page.waitForSelector('#start:not([disabled])');
    await page.click('#start');
    await page.waitForFunction(() => document.getElementById('text').textContent.includes('Sound device'));
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('text').textContent.includes('Mixing rate'));
    const rates = await page.$eval('#text', (t) => t.textContent);
    for (const r of ['11025 Hz', '22050 Hz', '44100 Hz', ' > 48000 Hz']) assert.ok(rates.includes(r), r);
    assert.match(rates, /Device: Web Audio/);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('text').textContent.includes('Output mode'));
    const modes = await page.$eval('#text', (t) => t.textContent);
    for (const m of [' > 16-bit stereo', '16-bit mono', '8-bit stereo', '8-bit mono']) assert.ok(modes.includes(m), m);
    assert.match(modes, /Rate: 48000 Hz/);
    // Only the selected entry is drawn reversed.
    assert.equal(await page.$eval('#text .hl', (h) => h.textContent.trim()), '> 16-bit stereo');
    await page.close();
  });
});
