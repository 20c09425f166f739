// The instruments the compiler can use: the bundled set and the files the
// user gave the page, each checked when it is given and kept with the drafts.
import { bundledInstruments } from 'bundled';
import { instrumentProblem } from './check.js';
import { saveInstrument } from '../files/drafts.js';
import { showProblem } from '../views/messages.js';
import { $ } from '../session.js';

// Asks for the instrument editor on `fileName` ("FLUTE.TMB"; a name not
// yet known opens a new instrument under it).
export function editInstrument(fileName) {
  document.dispatchEvent(new CustomEvent('melodine-edit-instrument', { detail: fileName.toUpperCase() }));
}

// Each instrument a chip that opens it in the editor, and one for a new one.
export function showInstruments(session) {
  const list = $('instruments');
  list.replaceChildren();
  const names = [...Object.keys(bundledInstruments), ...session.dropped].map((n) => n.toUpperCase());
  for (const name of [...new Set(names)].sort()) {
    const chip = document.createElement('button');
    chip.type = 'button';
    chip.className = session.dropped.has(name) ? 'chip dropped' : 'chip';
    chip.textContent = name.replace(/\.TMB$/i, '');
    chip.title = `Edit ${name} (${session.dropped.has(name) ? 'yours' : 'built in'})`;
    chip.onclick = () => editInstrument(name);
    const item = document.createElement('li');
    if (session.dropped.has(name)) item.className = 'dropped';
    item.append(chip);
    list.append(item);
  }
  const add = document.createElement('button');
  add.type = 'button';
  add.className = 'chip new';
  add.textContent = '+ New';
  add.title = 'A new instrument';
  add.onclick = () => {
    let n = 1;
    while (names.includes(`NEW${n}.TMB`)) ++n;
    editInstrument(`NEW${n}.TMB`);
  };
  const item = document.createElement('li');
  item.append(add);
  list.append(item);
  roveFocus(list);
}

// The chips are one stop for Tab; the arrow keys, Home and End move along them.
function roveFocus(list) {
  const chips = [...list.querySelectorAll('.chip')];
  chips.forEach((c, i) => (c.tabIndex = i === 0 ? 0 : -1));
  list.onkeydown = (e) => {
    const at = chips.indexOf(document.activeElement);
    if (at < 0) return;
    const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: chips.length - 1 }[e.key];
    if (to === undefined) return;
    e.preventDefault();
    const next = chips[(to + chips.length) % chips.length];
    chips.forEach((c) => (c.tabIndex = c === next ? 0 : -1));
    next.focus();
  };
}

// Offers the compiler an instrument file's bytes; false, said in words,
// when they cannot be one.
export async function useInstrument(session, name, bytes, { keep = true } = {}) {
  const problem = instrumentProblem(name, bytes);
  if (problem) {
    showProblem(`Not added: ${problem}.`);
    return false;
  }
  await session.engine.addInstrument(name, bytes);
  session.dropped.add(name.toUpperCase());
  if (keep) await saveInstrument(name, bytes).catch(() => {});
  showInstruments(session);
  return true;
}

// The names a score may give INS=, with what each is: for completion.
export function instrumentChoices(session) {
  const names = new Set([...Object.keys(bundledInstruments), ...session.dropped].map((n) => n.toUpperCase()));
  return [...names].sort().map((file) => {
    const name = file.replace(/\.TMB$/i, '');
    const gm = session.gmNames?.get(name);
    const detail = gm ? `${gm} (General MIDI)` : session.dropped.has(file) ? `${file}, dropped` : `${file}, built in`;
    return { name, detail };
  });
}

export async function addInstrument(session, file) {
  return useInstrument(session, file.name, new Uint8Array(await file.arrayBuffer()));
}
