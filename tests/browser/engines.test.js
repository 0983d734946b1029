// The same cases in every engine (engines.js): after Start the page draws,
// past the first zoom banner, exactly the pictures show-capture records
// for their retraces, with the sound on and silent; a hidden tab keeps
// the show on time, with its music or on the clock, and shows the heard
// time on its return (chromium, firefox); the engine is asked for its
// output latency only where that cannot freeze it; the page starts at once
// or says why it is silent, the rows advance with the music's tempo, the
// menu answers its keys, and a short salvek.dat fails as it does natively.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const s = require('./support');
const { engines, engineNames } = require('./engines');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The first zoom banner in the scene order (show_main.cpp).
const FIRST_BANNER_CALL = 7;
// How long the tab stays hidden: ten times the margin the show runs ahead.
const HIDDEN_MS = 10000;

async function pollUntil(tab, fn, arg, ms, every = 100) {
  const until = Date.now() + ms;
  for (;;) {
    if (await tab.evaluate(fn, arg)) return;
    if (Date.now() > until) throw new Error(`waited ${ms} ms in vain for ${fn}`);
    await sleep(every);
  }
}
const status = (tab) => tab.evaluate(() => window.show.status());
const note = (tab) => tab.evaluate(() => document.getElementById('note').textContent);
const startOffered = (tab) => tab.evaluate(() => {
  const b = document.getElementById('start');
  return !b.hidden && !b.disabled && b.getClientRects().length > 0;
});

// A case that hangs fails at its own time limit, not the suite's.
const perCase = { timeout: 150000 };

for (const name of engineNames()) {
  describe(`the page in ${name}`, { timeout: 900000 }, () => {
    let site, server, engine, standin, native;

    before(async () => {
      site = s.siteRoot();
      standin = s.standinDir(path.join(site.fixtures, 'standin'));
      const shortData = path.join(site.fixtures, 'short-data');
      fs.mkdirSync(shortData);
      fs.writeFileSync(path.join(shortData, 'salvek.dat'), fs.readFileSync(path.join(standin, 'salvek.dat')).subarray(0, 1000));
      fs.copyFileSync(path.join(standin, 'rof-dabb.xm'), path.join(shortData, 'rof-dabb.xm'));
      server = await s.startServer(site.root);
      native = s.nativeHashes(s.webOut);
      engine = await engines[name]({ sound: true });
    });

    after(async () => {
      if (engine) await engine.close();
      if (server) server.stop();
      if (site) site.remove();
    });

    // After Start the page plays the show as show-capture runs it: every
    // picture it draws is the native picture of that retrace, through the
    // first zoom banner (about 20 s of show) and at 20 pictures a second
    // or more, with the music heard and with none.
    const plays = [
      { how: 'with sound', query: '', note: /^Sound: Web Audio, 48000 Hz, 16-bit stereo/ },
      { how: 'silent', query: '?sound=none', note: /^Silent: "No Sound" is set up/ },
    ];
    for (const c of plays) {
      test(`after Start every picture drawn is show-capture's for its retrace, past the first zoom banner, ${c.how}`, perCase, async () => {
        const tab = await engine.open(server.url + 'page/' + c.query);
        await pollUntil(tab, () => !document.getElementById('start').disabled, null, 20000);
        await tab.click('#start');
        await pollUntil(tab, (call) => window.show.status().call > call, FIRST_BANNER_CALL, 60000, 250);
        assert.match(await note(tab), c.note);
        const got = await tab.evaluate(() => ({ log: window.show.frameLog(), figures: window.show.figures() }));
        const f = s.compareFrameLog(got.log, native);
        assert.deepEqual(f.differing.slice(0, 5), [], `${f.differing.length} of ${f.lines} pictures differ from show-capture's`);
        assert.ok(f.ascending, 'each picture drawn is of a later retrace than the one before');
        assert.ok(f.showSeconds >= 15, `the pictures span ${f.showSeconds.toFixed(1)} s of the show`);
        const rate = f.lines / f.showSeconds;
        assert.ok(rate >= 20, `${rate.toFixed(1)} pictures drawn a second`);
        if (got.figures.audio) assert.equal(got.figures.audio.underruns, 0, 'the sound output never ran dry');
        await tab.close();
      });
    }

    // WebKitWebDriver has one window and no second tab to bring forward.
    for (const c of name === 'webkit' ? [] : plays) {
      test(`a hidden tab keeps the show on time, and on its return the picture is at the time heard, ${c.how}`, perCase, async () => {
        // Chromium as a visitor's: hidden tabs held back.
        const browser = name === 'chromium' ? await engines.chromium({ sound: true, throttled: true }) : engine;
        try {
          const tab = await browser.open(server.url + 'page/' + c.query);
          await pollUntil(tab, () => !document.getElementById('start').disabled, null, 20000);
          await tab.click('#start');
          await pollUntil(tab, (call) => window.show.status().call >= call, FIRST_BANNER_CALL, 60000, 250);
          assert.match(await note(tab), c.note);
          const before = await tab.evaluate(() => ({ t: performance.now(), st: window.show.status(), f: window.show.figures() }));
          assert.equal(await browser.hide(tab, HIDDEN_MS), true, 'the tab was hidden');
          // Two animation frames after the return: what the page drew and
          // the time it heard for the same frame.
          await pollUntil(tab, () => !document.hidden, null, 5000);
          const after = await tab.evaluate(() => new Promise((resolve) => {
            const look = (frames) => resolve({
              frames, t: performance.now(), st: window.show.status(), f: window.show.figures(), log: window.show.frameLog(),
            });
            const late = setTimeout(() => look(false), 2000);
            requestAnimationFrame(() => requestAnimationFrame(() => {
              clearTimeout(late);
              look(true);
            }));
          }));
          assert.ok(after.frames, 'animation frames come again on the return');
          const seconds = (after.t - before.t) / 1000;
          if (c.query === '') {
            assert.equal(after.f.audio.underruns, 0, 'the sound output never ran dry');
            const played = (after.f.audio.played - before.f.audio.played) / 48000;
            assert.ok(played >= seconds - 1, `${played.toFixed(2)} s of music played over ${seconds.toFixed(2)} s`);
          }
          const heardSeconds = (after.st.retrace - before.st.retrace) / s.RETRACES_PER_SECOND;
          assert.ok(Math.abs(heardSeconds - seconds) < 0.5, `the heard time moved ${heardSeconds.toFixed(2)} s in ${seconds.toFixed(2)} s`);
          const f = s.compareFrameLog(after.log, native);
          assert.deepEqual(f.differing.slice(0, 5), [], `${f.differing.length} of ${f.lines} pictures differ from show-capture's`);
          // The picture on screen is the last one due by the retrace heard:
          // the native show shows nothing new between the two.
          const drawn = f.retraces[f.retraces.length - 1];
          const heard = after.st.retrace;
          assert.ok(drawn <= heard, `the picture of retrace ${drawn} is not ahead of retrace ${heard}, heard`);
          for (let r = drawn + 1; r <= heard; ++r) {
            assert.equal(native.get(r).split('\t')[1], native.get(drawn).split('\t')[1],
              `retrace ${heard} is heard but the picture is still that of ${drawn} (${r} differs)`);
          }
          await tab.close();
        } finally {
          if (browser !== engine) await browser.close();
        }
      });
    }

    // Gecko answers the output's latency and timestamp with a synchronous
    // call to its audio server that can deadlock over PulseAudio and
    // silence the whole browser (sound.js): the page never asks it there,
    // and plays on the worklet's count and an estimate. Elsewhere the
    // engine's word is used.
    test('the page asks the engine for its output latency only where that cannot freeze it', perCase, async () => {
      const tab = await engine.open(server.url + 'page/');
      await pollUntil(tab, () => !document.getElementById('start').disabled, null, 20000);
      const watched = await tab.evaluate(() => {
        const asked = { outputLatency: 0, getOutputTimestamp: 0 };
        window.askedEngine = asked;
        const proto = window.AudioContext.prototype;
        const latency = Object.getOwnPropertyDescriptor(proto, 'outputLatency');
        if (latency && latency.get) {
          Object.defineProperty(proto, 'outputLatency', {
            configurable: true, get() { ++asked.outputLatency; return latency.get.call(this); },
          });
        }
        const stamp = proto.getOutputTimestamp;
        if (stamp) proto.getOutputTimestamp = function () { ++asked.getOutputTimestamp; return stamp.call(this); };
        return { outputLatency: !!(latency && latency.get), getOutputTimestamp: !!stamp };
      });
      // Firefox has both: a count of 0 must mean the page did not ask.
      if (name === 'firefox') assert.deepEqual(watched, { outputLatency: true, getOutputTimestamp: true });
      await tab.click('#start');
      await pollUntil(tab, () => /^(Sound|Silent)/.test(document.getElementById('note').textContent), null, 30000);
      assert.match(await note(tab), /^Sound: Web Audio/);
      await pollUntil(tab, () => (window.show.figures().audio || {}).played > 3 * 48000, null, 20000);
      const got = await tab.evaluate(() => ({ asked: window.askedEngine, audio: window.show.figures().audio }));
      if (name === 'firefox') {
        assert.deepEqual(got.asked, { outputLatency: 0, getOutputTimestamp: 0 });
        assert.equal(got.audio.latencyFrom, 'estimate');
        assert.equal(got.audio.heardBy.timestamp, 0, 'every heard time came from the count');
      } else {
        assert.equal(got.audio.latencyFrom, 'engine');
        assert.ok(got.asked.outputLatency + got.asked.getOutputTimestamp > 0, JSON.stringify(got.asked));
      }
      assert.ok(got.audio.heardBy.count + got.audio.heardBy.timestamp > 0, 'the heard clock answered');
      assert.equal(got.audio.underruns, 0, 'the sound output never ran dry');
      await tab.close();
    });

    test('?autoplay=1 starts with sound, or says why it is silent and runs on the clock', perCase, async () => {
      const tab = await engine.open(server.url + 'page/?autoplay=1');
      await pollUntil(tab, () => /^(Sound|Silent)/.test(document.getElementById('note').textContent), null, 30000);
      const said = await note(tab);
      const st = await status(tab);
      assert.equal(st.state, 'running', said);
      if (/^Silent/.test(said)) {
        // The reason is named, and what can be done about it is there.
        assert.match(said, /no Web Audio|no AudioWorklet|did not let the page play sound|could not be opened/);
        if (/press Start/.test(said)) assert.ok(await startOffered(tab), 'the page says press Start: Start is there');
      } else {
        assert.match(said, /^Sound: Web Audio, \d+ Hz/);
      }
      // Either way the show goes on.
      await pollUntil(tab, (r) => window.show.status().retrace > r + 35, st.retrace, 10000);
      assert.deepEqual(tab.errors(), []);
      await tab.close();
    });

    test('Start starts the sound within its own click, and the next run plays through the same context', perCase, async () => {
      const tab = await engine.open(server.url + 'page/');
      await pollUntil(tab, () => !document.getElementById('start').disabled, null, 20000);
      // Each audio context the page makes, and whether it was made or
      // resumed while the click was being handled (WebKit plays only those).
      await tab.evaluate(() => {
        const made = [];
        window.madeContexts = made;
        const Engine = window.AudioContext;
        window.AudioContext = class extends Engine {
          constructor(options) {
            super(options);
            const c = { inClick: navigator.userActivation.isActive };
            made.push(c);
            const resume = this.resume.bind(this);
            this.resume = () => {
              c.inClick = c.inClick || navigator.userActivation.isActive;
              return resume();
            };
          }
        };
      });
      await tab.click('#start');
      await pollUntil(tab, () => /^(Sound|Silent)/.test(document.getElementById('note').textContent), null, 30000);
      assert.match(await note(tab), /^Sound: Web Audio/);
      assert.deepEqual(await tab.evaluate(() => window.madeContexts), [{ inClick: true }]);
      // A second run (as Play again, here without a click): the same
      // context plays its music.
      await tab.evaluate(() => window.show.start());
      await pollUntil(tab, () => window.show.runs() === 2 && /^Sound/.test(document.getElementById('note').textContent), null, 30000);
      await pollUntil(tab, () => (window.show.figures().audio || {}).played > 48000, null, 20000);
      assert.equal(await tab.evaluate(() => window.madeContexts.length), 1, 'no second context');
      assert.deepEqual(tab.errors(), []);
      await tab.close();
    });

    test('the rows advance at the music tempo', perCase, async () => {
      const tab = await engine.open(server.url + 'page/?autoplay=1');
      await pollUntil(tab, () => window.show.status().call >= 7, null, 40000);
      const r = await s.rowsAgainstTempo(tab.evaluate, 5000);
      assert.ok(r.counted > 0, 'the rows advance');
      assert.ok(Math.abs(r.counted - r.expected) <= 4, r.says);
      assert.equal(r.last.pattern, r.patternPlayed, 'the pattern is the one the order table plays');
      await tab.close();
    });

    // Keys pressed in the menu, and what the show then does.
    const menuCases = [
      { keys: ['Escape'], console: 'User exit!\n', note: /^(Sound: Web Audio|Silent: )/ },
      { keys: ['ArrowDown', 'Enter'], console: '', note: /^Silent: "No Sound" is set up/ },
    ];
    for (const c of menuCases) {
      test(`the menu answers ${c.keys.join(' ')}`, perCase, async () => {
        const tab = await engine.open(server.url + 'page/?menu=1');
        await pollUntil(tab, () => !document.getElementById('start').disabled, null, 20000);
        await tab.click('#start');
        await pollUntil(tab, () => document.getElementById('text').textContent.includes('Sound device'), null, 20000);
        for (const k of c.keys) await tab.press(k);
        // The note says what the sound came to (while the browser takes its
        // time, it says the page waits).
        await pollUntil(tab, () => window.show.status().state !== 'menu'
          && /^(Sound|Silent)/.test(document.getElementById('note').textContent), null, 20000);
        const st = await status(tab);
        assert.equal(st.state, 'running');
        assert.equal(await tab.evaluate(() => window.show.consoleText()), c.console);
        assert.match(await note(tab), c.note);
        await pollUntil(tab, (r) => window.show.status().retrace > r + 70, st.retrace, 10000);
        await tab.close();
      });
    }

    // The picture as large as fits at 4:3, nothing off the screen, the
    // 320x200 canvas enlarged without smoothing from a whole device pixel,
    // Start a tap. Phones in chromium's device
    // emulation (touch, 3 device pixels to a CSS pixel); WebKitGTK a window
    // of that size.
    const views = [
      { name: 'a phone upright', width: 390, height: 844, touch: true, mobile: true, scale: 3 },
      { name: 'a phone on its side', width: 844, height: 390, touch: true, mobile: true, scale: 3 },
      { name: 'a window of 800x600', width: 800, height: 600 },
    ];
    for (const v of views) {
      if (v.touch && name === 'firefox') continue; // no touch emulation through BiDi
      test(`layout on ${v.name}`, perCase, async () => {
        const tab = await engine.open(server.url + 'page/?sound=none', v);
        await pollUntil(tab, () => !document.getElementById('start').disabled, null, 20000);
        await tab.tap('#start');
        await pollUntil(tab, () => window.show.status().call >= 3 && !document.getElementById('screen').hidden, null, 20000);
        const m = await tab.evaluate(() => {
          const stage = document.getElementById('stage').getBoundingClientRect();
          const c = document.getElementById('screen');
          const r = c.getBoundingClientRect();
          return {
            stage: { left: stage.left, top: stage.top, width: stage.width, height: stage.height },
            pic: { left: r.left, top: r.top, width: r.width, height: r.height },
            canvas: { width: c.width, height: c.height, rendering: getComputedStyle(c).imageRendering },
            dpr: window.devicePixelRatio || 1,
            page: { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight },
            inner: { width: window.innerWidth, height: window.innerHeight },
          };
        });
        const { stage, pic, canvas, dpr } = m;
        assert.ok(Math.abs(pic.width * 3 - pic.height * 4) <= 4, `the picture is 4:3: ${pic.width}x${pic.height}`);
        assert.ok(pic.left >= stage.left - 0.5 && pic.top >= stage.top - 0.5 && pic.left + pic.width <= stage.left + stage.width + 0.5
          && pic.top + pic.height <= stage.top + stage.height + 0.5, 'the picture is inside the stage');
        assert.ok(Math.abs(pic.width - stage.width) <= 1 || Math.abs(pic.height - stage.height) <= 1,
          `as large as fits: ${pic.width}x${pic.height} in ${stage.width}x${stage.height}`);
        assert.ok(stage.height >= 0.4 * m.inner.height, `the stage takes most of the screen: ${stage.height} of ${m.inner.height}`);
        assert.ok(m.page.width <= m.inner.width && m.page.height <= m.inner.height,
          `nothing overflows: page ${m.page.width}x${m.page.height}, screen ${m.inner.width}x${m.inner.height}`);
        // The frame itself, enlarged by the browser without smoothing, from
        // a whole device pixel.
        assert.deepEqual(canvas, { width: 320, height: 200, rendering: canvas.rendering });
        assert.match(canvas.rendering, /pixelated|crisp-edges/);
        // (Layout keeps positions in 64ths of a CSS pixel.)
        for (const v of [pic.left * dpr, pic.top * dpr]) assert.ok(Math.abs(v - Math.round(v)) <= dpr / 64, `on a whole device pixel: ${v}`);
        await tab.close();
      });
    }

    if (name === 'chromium') {
      test('a double tap on the picture toggles full screen on a phone', perCase, async () => {
        const tab = await engine.open(server.url + 'page/?sound=none', views[0]);
        await pollUntil(tab, () => !document.getElementById('start').disabled, null, 20000);
        await tab.tap('#start');
        await pollUntil(tab, () => window.show.status().state === 'running', null, 20000);
        await tab.tap('#stage');
        await tab.tap('#stage');
        await pollUntil(tab, () => document.fullscreenElement === document.getElementById('stage')
          || /full screen/i.test(document.getElementById('note').textContent), null, 5000);
        assert.equal(await tab.evaluate(() => document.fullscreenElement && document.fullscreenElement.id), 'stage');
        await tab.close();
      });
    }

    test('a short salvek.dat prints what the native show prints and fails with its status', perCase, async () => {
      const native = s.nativeConsole(path.join(site.fixtures, 'short-data'));
      assert.notEqual(native.status, 0);
      const tab = await engine.open(server.url + 'page/?autoplay=1&data=../fixtures/short-data/');
      await pollUntil(tab, () => ['failed', 'ended'].includes(window.show.status().state), null, 30000);
      assert.equal((await status(tab)).state, 'failed');
      assert.equal(await tab.evaluate(() => window.show.consoleText()), native.text);
      assert.equal(await tab.evaluate(() => window.show.exitStatus()), native.status);
      await tab.close();
    });
  });
}
