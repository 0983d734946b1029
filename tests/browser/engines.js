// The three browser engines the page is tested in, each from Debian's
// packages and driven without any browser download: chromium and
// firefox-esr through puppeteer-core (the Chrome DevTools protocol and
// WebDriver BiDi), WebKitGTK's MiniBrowser through its WebKitWebDriver and
// selenium-webdriver, on a private Xvfb display.
//
// Each engine gives the same small driver: open(url, view) returns a tab
// with evaluate(fn, arg), click(selector), tap(selector), press(key),
// upload(selector, paths), size() and close(). The cases that run in
// every engine use nothing else; chromium and firefox also hide(tab, ms)
// a tab behind another.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { freePort, waitForPort } = require('./support.js');

const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const firefoxPath = process.env.FIREFOX || '/usr/bin/firefox-esr';
const webkitDriverPath = process.env.WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const miniBrowserPath = process.env.MINIBROWSER || ['webkit2gtk-4.1', 'webkit2gtk-4.0']
  .map((d) => `/usr/lib/${os.arch() === 'arm64' ? 'aarch64' : 'x86_64'}-linux-gnu/${d}/MiniBrowser`)
  .find((p) => fs.existsSync(p));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ------------------------------------------------------------ puppeteer

function puppeteerTab(page) {
  const messages = [];
  page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => messages.push({ type: 'pageerror', text: String(e) }));
  return {
    page,
    messages,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    click: (selector) => page.click(selector),
    tap: (selector) => page.tap(selector),
    press: (key) => page.keyboard.press(key),
    upload: async (selector, paths) => (await page.$(selector)).uploadFile(...paths),
    errors: () => messages.filter((m) => m.type === 'error' || m.type === 'pageerror'),
    close: () => page.close(),
  };
}

// view: { width, height, touch, mobile, scale } — a window of that size,
// as a phone when touch is set (chromium's device emulation).
async function puppeteerEngine(name, launchOptions) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `show-${name}-`));
  const browser = await puppeteer.launch({ ...launchOptions, headless: true, userDataDir: profile });
  return {
    name,
    pid: browser.process().pid, // the browser's first process, parent of the rest
    async open(url, view = {}) {
      const page = await browser.newPage();
      await page.setViewport({
        width: view.width || 1024, height: view.height || 768, hasTouch: !!view.touch, isMobile: !!view.mobile,
        deviceScaleFactor: view.scale || 1,
      });
      const tab = puppeteerTab(page);
      await page.goto(url, { waitUntil: 'load' });
      return tab;
    },
    // Hides the tab for `ms` behind another one brought to the front, as
    // a visitor switching tabs does, then brings it back.
    async hide(tab, ms) {
      const other = await browser.newPage();
      await other.goto('about:blank');
      await other.bringToFront();
      const hidden = await tab.evaluate(() => document.hidden);
      await sleep(ms);
      await tab.page.bringToFront();
      await other.close();
      return hidden;
    },
    // A browser that does not answer the request to close is killed after
    // a while, so a hung browser cannot hold up the rest of the run.
    async close() {
      const proc = browser.process();
      const kill = setTimeout(() => proc.kill('SIGKILL'), 15000);
      try {
        await browser.close();
      } catch (e) {
        if (proc.exitCode === null && proc.signalCode === null) throw e;
      } finally {
        clearTimeout(kill);
        fs.rmSync(profile, { recursive: true, force: true });
      }
    },
  };
}

// sound: false leaves the engine's own autoplay policy (chromium blocks
// sound before a click); true plays at once, as after a visitor's click.
// throttled: hidden tabs are held back as a visitor's browser holds them
// (timers, animation frames); otherwise chromium leaves them alone.
function chromium({ sound = true, throttled = false } = {}) {
  return puppeteerEngine('chromium', {
    executablePath: chromiumPath,
    args: [
      '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', ...(throttled ? [] : ['--disable-background-timer-throttling', '--disable-renderer-backgrounding']),
      ...(sound ? ['--autoplay-policy=no-user-gesture-required'] : []),
    ],
  });
}

function firefox({ sound = true } = {}) {
  return puppeteerEngine('firefox', {
    browser: 'firefox',
    executablePath: firefoxPath,
    extraPrefsFirefox: sound ? { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 } : {},
  });
}

// ------------------------------------------------------------ WebKitGTK

const webdriverKeys = {
  ArrowUp: '\uE013', ArrowDown: '\uE015', ArrowLeft: '\uE012', ArrowRight: '\uE014', Enter: '\uE007', Escape: '\uE00C',
  Home: '\uE011', End: '\uE010', PageUp: '\uE00E', PageDown: '\uE00F', Backspace: '\uE003',
};

// An X display of its own (Xvfb picks a free number): { display, xvfb }.
async function startXvfb(screen = '1280x1024x24') {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', screen, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    xvfb.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(':' + out.trim());
    });
    xvfb.on('exit', (code) => reject(new Error('Xvfb exited with ' + code)));
  });
  return { display, xvfb };
}

async function webkit() {
  const { Builder, By, Capabilities } = require('selenium-webdriver');
  // A display of its own: MiniBrowser has no headless mode.
  const { display, xvfb } = await startXvfb();
  const port = await freePort();
  const driverProcess = spawn(webkitDriverPath, [`--port=${port}`], {
    stdio: 'ignore', env: { ...process.env, DISPLAY: display },
  });
  const stopAll = () => {
    driverProcess.kill();
    xvfb.kill();
  };
  process.on('exit', stopAll);
  await waitForPort(port, 15000);
  const caps = new Capabilities({
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': { binary: miniBrowserPath, args: ['--automation'] },
  });
  const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
  const script = (fn) => `return (${fn}).apply(null, arguments);`;
  return {
    name: 'webkit',
    pid: driverProcess.pid, // the driver, parent of MiniBrowser and its processes
    async open(url, view = {}) {
      // One window, sized as asked (the page's own viewport is what is
      // left inside it).
      await driver.manage().window().setRect({ width: view.width || 1024, height: view.height || 768 });
      await driver.get(url);
      return {
        driver,
        messages: null, // this driver does not read the console
        evaluate: (fn, arg) => driver.executeScript(script(fn), arg),
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        // WebKitWebDriver takes no touch input: a tap is a click there.
        tap: async (selector) => (await driver.findElement(By.css(selector))).click(),
        // Keys go to the page's body (a key sent to the window right after a
        // click can be lost there).
        press: async (key) => (await driver.findElement(By.css('body'))).sendKeys(webdriverKeys[key] || key),
        upload: async (selector, paths) => (await driver.findElement(By.css(selector))).sendKeys(paths.join('\n')),
        errors: () => [],
        close: async () => driver.get('about:blank'),
      };
    },
    async close() {
      try {
        await driver.quit();
      } finally {
        stopAll();
      }
    },
  };
}

const engines = { chromium, firefox, webkit };

// The engines the tests run in: SHOW_ENGINES=chromium,firefox narrows it.
function engineNames() {
  const all = Object.keys(engines);
  const wanted = (process.env.SHOW_ENGINES || all.join(',')).split(',').map((s) => s.trim()).filter(Boolean);
  return wanted.filter((n) => all.includes(n));
}

module.exports = { engines, engineNames, startXvfb };
