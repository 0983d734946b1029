// The 80x25 text panel: the show's console as a terminal shows it (its
// last 25 lines) or the sound configuration menu, and the menu's keys.
import { TEXT_LINES, inGraphics } from './screen.js';

const text = document.getElementById('text');
let consoleText = '';
let menuScreen = null; // the menu's 25 lines while it is up
let menuHighlight = { line: -1, from: 0, to: 0 };
let keyWaiter = null;
const pendingKeys = [];
let keysWanted = () => false;

function escapeHtml(s) {
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function drawText() {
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

export function printConsole(s) {
  consoleText += s;
  if (!inGraphics()) drawText();
}

export const consoleSoFar = () => consoleText;

// The menu's screen, or '' when it leaves; says whether it is up.
export function textScreen(s, line, from, to) {
  if (s === '') {
    menuScreen = null;
  } else {
    menuScreen = s;
    menuHighlight = { line, from, to };
  }
  drawText();
  return menuScreen !== null;
}

// The next key's name (KeyboardEvent.key) to wake(); the show maps it to
// the menu's own keys.
export function nextMenuKey(wake) {
  if (pendingKeys.length > 0) wake(pendingKeys.shift());
  else keyWaiter = wake;
}

// A new run: the panel empty, no key waited for or kept.
export function clearPanel({ console: clearConsole }) {
  keyWaiter = null;
  pendingKeys.length = 0;
  menuScreen = null;
  if (clearConsole) consoleText = '';
}

// The show reads no keys; only the menu does, while wanted() says so.
export function takeKeysWhile(wanted) {
  keysWanted = wanted;
}

document.addEventListener('keydown', (e) => {
  if (!keysWanted()) return;
  e.preventDefault();
  if (keyWaiter) {
    const w = keyWaiter;
    keyWaiter = null;
    w(e.key);
  } else {
    pendingKeys.push(e.key);
  }
});
