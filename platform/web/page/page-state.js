// How the page stands, in one place: the state the tests and the style
// read (status.state, body[data-state]), which of Start and Play again is
// offered, and the note beside them. Every change of any of them goes
// through setPage().
//
//   loading  the files are on their way (Start says "Loading…")
//   menu     the sound configuration menu is up
//   running  the show plays
//   ended    the show is over      failed  it stopped, or could not start
//
// The buttons: 'loading' (Start, not yet pressable), 'start' (Start),
// 'none' (a run is starting) and 'again' (Play again).

const el = (id) => document.getElementById(id);
const startButton = el('start');
const againButton = el('again');
const note = el('note');

// What window.show.status() gives, the state among the show's figures.
export const status = { state: 'loading', retrace: 0, position: 0, pattern: 0, row: 0, call: 0 };
let buttons = 'loading';

function showButtons(b) {
  buttons = b;
  startButton.hidden = b === 'none' || b === 'again';
  startButton.disabled = b !== 'start';
  startButton.textContent = b === 'loading' ? 'Loading…' : 'Start';
  againButton.hidden = b !== 'again';
}

// change: { state, buttons, note }, each left as it is when not given.
// The page's notes go to the console too, where a test can wait for them
// without touching the page.
export function setPage(change) {
  if (change.state !== undefined) {
    status.state = change.state;
    document.body.dataset.state = change.state;
  }
  if (change.buttons !== undefined) showButtons(change.buttons);
  if (change.note !== undefined) {
    note.textContent = change.note;
    if (change.note) console.info('show: ' + change.note);
  }
}

export const say = (message) => setPage({ note: message });
export const offeredButtons = () => buttons;

export function onStart(f) {
  startButton.addEventListener('click', f);
  againButton.addEventListener('click', f);
}

setPage({ state: 'loading' });
