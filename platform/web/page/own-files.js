// The files the show reads: salvek.dat and rof-dabb.xm from the page's
// folder (or ?data=), or the visitor's own, picked or dropped on the page.
import { say, setPage, status } from './page-state.js';

// The files' bytes, null for one that could not be had.
export const files = { 'salvek.dat': null, 'rof-dabb.xm': null };
// Where each comes from: the page's folder, or a file of the visitor's
// own (its name).
const fileSource = { 'salvek.dat': 'page', 'rof-dabb.xm': 'page' };

// ?data=PREFIX: the folder of salvek.dat and rof-dabb.xm, as a relative
// path on this site only: no scheme, no host, no backslash.
function dataPrefix() {
  const p = new URLSearchParams(location.search).get('data');
  if (p === null || p === '') return { prefix: '' };
  if (/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(p) || p.startsWith('//') || p.startsWith('/') || p.includes('\\')) {
    return { error: 'data=' + p + ' is not a folder of this site (use a relative path such as data=other/)' };
  }
  const prefix = p.endsWith('/') ? p : p + '/';
  if (new URL(prefix, location.href).origin !== location.origin) return { error: 'data=' + p + ' leaves this site' };
  return { prefix };
}

// A file that cannot be fetched is left out: the show then says what is
// missing, as it does anywhere else.
async function fetchFile(url) {
  try {
    const r = await fetch(url);
    if (!r.ok) return null;
    return new Uint8Array(await r.arrayBuffer());
  } catch (e) {
    return null;
  }
}

// The page's own files; false (and the note says why) for a bad ?data=.
export async function loadDefaultFiles() {
  const d = dataPrefix();
  if (d.error) {
    say(d.error);
    return false;
  }
  const [dat, xm] = await Promise.all([fetchFile(d.prefix + 'salvek.dat'), fetchFile(d.prefix + 'rof-dabb.xm')]);
  // Files the visitor picked while these were on their way stay.
  if (fileSource['salvek.dat'] === 'page') files['salvek.dat'] = dat;
  if (fileSource['rof-dabb.xm'] === 'page') files['rof-dabb.xm'] = xm;
  return true;
}

// Files of the visitor's own: a .dat is the data file, an .xm the module;
// anything else is named and left alone. One of the two alone goes with
// the copy of the other the show already has. Read here, never sent
// anywhere.
async function takeOwnFiles(list) {
  const all = Array.from(list);
  if (all.length === 0) return;
  const picked = {};
  const ignored = [];
  for (const f of all) {
    const name = /\.dat$/i.test(f.name) ? 'salvek.dat' : /\.xm$/i.test(f.name) ? 'rof-dabb.xm' : null;
    if (name === null) ignored.push(f.name + ' (neither .dat nor .xm)');
    else if (picked[name]) ignored.push(f.name + ' (one ' + name.slice(-4) + ' is enough)');
    else picked[name] = f;
  }
  const parts = [];
  for (const name of Object.keys(picked)) {
    files[name] = new Uint8Array(await picked[name].arrayBuffer());
    fileSource[name] = picked[name].name;
    parts.push(picked[name].name + ' as ' + name);
  }
  const ignoredText = ignored.length ? ' Ignored: ' + ignored.join(', ') + '.' : '';
  if (parts.length === 0) {
    say('No file taken: pick a salvek.dat (.dat) and a module (.xm).' + ignoredText);
    return;
  }
  for (const name of Object.keys(files)) {
    if (picked[name]) continue;
    if (!files[name]) parts.push('no ' + name + ' (the show will say so)');
    else if (fileSource[name] === 'page') parts.push("the page's own " + name);
    else parts.push('your ' + fileSource[name] + ' as ' + name + ', as before');
  }
  const during = status.state === 'running' || status.state === 'menu';
  setPage({
    buttons: 'start',
    note: 'Your files: ' + parts.join(', ') + '.' + ignoredText +
      (during ? ' Press Start to play the show again with them.' : ' Press Start.'),
  });
}

document.getElementById('files').addEventListener('change', (e) => takeOwnFiles(e.target.files));
document.addEventListener('dragover', (e) => {
  e.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  takeOwnFiles(e.dataTransfer.files);
});
