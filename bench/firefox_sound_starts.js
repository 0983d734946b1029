// Starts the page's sound in Firefox again and again, in two browsers at
// once, each start in a new tab with a new audio context, and counts the
// starts after which the music did not play within a time limit: the
// freeze that asking Firefox for its output latency used to bring on
// (sound.js). Not part of the test command; run it by hand, with a
// PulseAudio server to play into:
//
//   . scripts/lib.sh && start_null_sound
//   (cd tests/browser && npm ci) && node bench/firefox_sound_starts.js [starts-per-browser]
//   stop_null_sound
'use strict';
const path = require('node:path');
const s = require(path.join(__dirname, '..', 'tests', 'browser', 'support.js'));
const { engines } = require(path.join(__dirname, '..', 'tests', 'browser', 'engines.js'));

const STARTS = Number(process.argv[2] || 30);
const PLAYS_WITHIN_MS = 20000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startsIn(engine, server, who) {
  let frozen = 0;
  for (let i = 0; i < STARTS; ++i) {
    const tab = await engine.open(server.url + 'page/');
    const until = Date.now() + PLAYS_WITHIN_MS;
    let played = false;
    let clicked = false;
    while (Date.now() < until) {
      const answer = await Promise.race([
        tab.evaluate(() => ({
          ready: !document.getElementById('start').disabled,
          played: (window.show.figures().audio || {}).played || 0,
        })),
        sleep(2000).then(() => null),
      ]);
      if (answer === null) break; // the page's thread does not answer
      if (!clicked && answer.ready) {
        await tab.click('#start');
        clicked = true;
      }
      if (answer.played > 48000) {
        played = true;
        break;
      }
      await sleep(100);
    }
    if (!played) {
      ++frozen;
      console.log(`${who}: start ${i + 1} did not play within ${PLAYS_WITHIN_MS / 1000} s`);
      return { starts: i + 1, frozen }; // a frozen browser plays no more
    }
    await tab.close();
  }
  return { starts: STARTS, frozen };
}

(async () => {
  const site = s.siteRoot();
  const server = await s.startServer(site.root);
  const browsers = [await engines.firefox({ sound: true }), await engines.firefox({ sound: true })];
  try {
    const results = await Promise.all(browsers.map((b, n) => startsIn(b, server, `firefox ${n + 1}`)));
    const starts = results.reduce((a, r) => a + r.starts, 0);
    const frozen = results.reduce((a, r) => a + r.frozen, 0);
    console.log(`${starts} starts of the sound in Firefox, ${frozen} of them frozen`);
    process.exitCode = frozen ? 1 : 0;
  } finally {
    await Promise.all(browsers.map((b) => b.close().catch(() => {})));
    server.stop();
    site.remove();
  }
})();
