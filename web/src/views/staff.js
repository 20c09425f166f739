// The staff: the score as sheet music beside the editor, drawn by abcjs
// from the ABC the core writes (the same writer as `melo abc`), one system
// of measures at a time so that an edit re-draws only the systems it
// changed, each in a task of its own so that typing never waits. The
// music's cursor follows playback; a click on a note puts the editor's
// cursor on its character, and the editor's cursor marks its note.
import { EditorView } from '@codemirror/view';
import { linePosition } from '../editor/places.js';
import { fileText } from '../editor/line-endings.js';
import { NOTE, NOTE_FIELDS, noteCount, soundingNotes } from '../engine/wasm.js';
import { $ } from '../session.js';
import { showProblem } from './messages.js';

const F = NOTE_FIELDS.length;
const { line: LINE, column: COLUMN } = NOTE;
const OPEN_KEY = 'melodine-staff';

let renderer = null; // the renderer's module, once loaded
let systems = []; // drawn: {abc, box, places: Map(char -> note), drawn: Map(char -> elements)}
let drawing = 0; // the latest drawing asked for
let elementsOfNote = new Map(); // note index -> the drawn elements of each of its pieces
let playing = []; // element groups marked as sounding
let cursorMarked = [];
let last = { redrawn: 0, units: -1, playingNotes: [], cursorNote: -1 }; // for the page's handle
let notePlaces = null; // {result, from: [editor position of each note]}

const isOpen = () => !$('staff-pane').hidden;
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// Systems drawn this wide, then scaled to the pane: four measures to a
// system, two on a narrow screen.
const SYSTEM_WIDTH = 740;
function measuresEach() {
  return $('staff-scroller').clientWidth < 400 ? 2 : 4;
}

async function loadRenderer() {
  renderer ??= await import('./staff-renderer.js');
  return renderer;
}

// Re-draws what the latest compile changed; resolves when it is shown (or
// when a later drawing overtook it).
async function redraw(session) {
  const ask = ++drawing;
  const started = performance.now();
  let fresh;
  try {
    const draw = await loadRenderer();
    fresh = await session.engine.staff(fileText(session.view.state), session.name, measuresEach());
    if (ask !== drawing) return;
    const box = $('staff');
    const width = measuresEach() === 4 ? SYSTEM_WIDTH : SYSTEM_WIDTH / 2;
    let changed = 0;
    last.redrawn = 0;
    for (let i = 0; i < fresh.length; ++i) {
      if (systems[i]?.abc === fresh[i].abc && systems[i].width === width) continue;
      if (changed++ > 0) await nextTask();
      if (ask !== drawing) return;
      ++last.redrawn;
      if (!systems[i]) {
        const div = document.createElement('div');
        div.className = 'staff-system';
        box.append(div);
        systems[i] = { box: div };
      }
      const system = systems[i];
      const places = new Map(); // character -> the notes drawn there
      const list = fresh[i].notes;
      for (let n = 0; n < list.length; n += 3) {
        if (!places.has(list[n])) places.set(list[n], []);
        places.get(list[n]).push(list[n + 2]);
      }
      system.abc = fresh[i].abc;
      system.width = width;
      system.places = places;
      system.drawn = draw.drawSystem(system.box, fresh[i].abc, {
        width,
        narrow: width < SYSTEM_WIDTH,
        onClick: (char) => noteClicked(session, places.get(char)?.[0]),
      });
    }
    for (const extra of systems.splice(fresh.length)) extra.box.remove();
  } catch (error) {
    if (ask === drawing) showProblem(`The staff could not be drawn: ${error.message}.`);
    return;
  }
  elementsOfNote = new Map();
  for (const s of systems)
    for (const [char, notes] of s.places) {
      const drawn = s.drawn.get(char);
      if (!drawn) continue;
      for (const note of notes) {
        if (!elementsOfNote.has(note)) elementsOfNote.set(note, []);
        elementsOfNote.get(note).push(drawn);
      }
    }
  playing = [];
  markCursor(session);
  session.staffMs = performance.now() - started;
  document.dispatchEvent(new CustomEvent('melodine-staff-drawn', { detail: { ms: session.staffMs, redrawn: last.redrawn } }));
}

// Where each note's character is in the editor, worked out once a compile.
function noteStarts(session) {
  const r = session.result;
  if (notePlaces?.result === r) return notePlaces.from;
  const doc = session.view.state.doc;
  const from = [];
  for (let i = 0, n = noteCount(r.notes); i < n; ++i)
    from.push(linePosition(doc, r.notes[i * F + LINE], r.notes[i * F + COLUMN]).from);
  notePlaces = { result: r, from };
  return from;
}

function noteClicked(session, note) {
  if (note === undefined || note < 0 || !session.result) return;
  const at = noteStarts(session)[note];
  session.view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
  session.view.focus();
  markCursor(session);
}

// Scrolls the staff (and only the staff, not the page) to show `el`.
function reveal(el, centre) {
  if (!el) return;
  const scroller = $('staff-scroller');
  const a = el.getBoundingClientRect();
  const b = scroller.getBoundingClientRect();
  if (a.top >= b.top && a.bottom <= b.bottom) return;
  scroller.scrollTop += a.top - b.top - (centre ? (b.height - a.height) / 2 : 8);
}

function mark(elements, className) {
  for (const group of elements) for (const el of group) el.classList?.add(className);
}
function unmark(elements, className) {
  for (const group of elements) for (const el of group) el.classList?.remove(className);
}

// The note under the editor's cursor: the last one starting at or before
// it on its line.
function markCursor(session) {
  unmark(cursorMarked, 'staff-cursor');
  cursorMarked = [];
  if (!isOpen() || !session.result) return;
  const doc = session.view.state.doc;
  const head = session.view.state.selection.main.head;
  const line = doc.lineAt(head);
  const starts = noteStarts(session);
  let best = -1;
  for (let i = 0; i < starts.length; ++i)
    if (starts[i] >= line.from && starts[i] <= head && (best < 0 || starts[i] >= starts[best])) best = i;
  last.cursorNote = -1;
  const drawn = elementsOfNote.get(best);
  if (!drawn) return;
  last.cursorNote = best;
  cursorMarked = drawn;
  mark(cursorMarked, 'staff-cursor');
  reveal(drawn[0][0], false);
}

async function setOpen(session, open) {
  $('staff-pane').hidden = !open;
  document.querySelector('main').classList.toggle('with-staff', open);
  $('staff-toggle').checked = open;
  localStorage.setItem(OPEN_KEY, open ? 'on' : 'off');
  if (open && session.result) await redraw(session);
}

// The editor's extension: the note under its cursor is marked as the cursor moves.
export function staffCursor(session) {
  return EditorView.updateListener.of((u) => {
    if (u.selectionSet && !u.docChanged && isOpen()) markCursor(session);
  });
}

export const staffView = {
  start(session) {
    $('staff-toggle').addEventListener('change', (e) => setOpen(session, e.target.checked));
    $('staff-print').addEventListener('click', () => window.print());
    let width = 0;
    new ResizeObserver(() => {
      const now = $('staff-scroller').clientWidth;
      if (isOpen() && session.result && Math.abs(now - width) > 40) redraw(session);
      width = now;
    }).observe($('staff-scroller'));
    if (localStorage.getItem(OPEN_KEY) === 'on') setOpen(session, true);
  },
  compiled(result, session) {
    if (isOpen()) redraw(session);
  },
  opened() {
    for (const s of systems) s.box.remove();
    systems = [];
  },
  position(tick, session) {
    if (!isOpen() || !session.playing || !session.result) return;
    const units = session.timeline.tickToUnits(tick);
    const notes = session.result.notes;
    const now = [];
    const sounding = [];
    for (const i of soundingNotes(notes, units)) {
      if (!elementsOfNote.has(i)) continue;
      now.push(...elementsOfNote.get(i));
      sounding.push(i);
    }
    unmark(playing, 'staff-playing');
    playing = now;
    mark(playing, 'staff-playing');
    last.units = units;
    last.playingNotes = sounding;
    reveal(now[0]?.[0], true);
  },
  stopped() {
    unmark(playing, 'staff-playing');
    playing = [];
    last.playingNotes = [];
  },
  // For the page's handle: what is drawn and marked, and where a note is.
  state: () => ({
    open: isOpen(),
    systems: systems.length,
    notesDrawn: elementsOfNote.size,
    ...last,
    playingMarked: document.querySelectorAll('#staff .staff-playing').length,
    cursorMarked: document.querySelectorAll('#staff .staff-cursor').length,
  }),
  noteBox(note) {
    const el = elementsOfNote.get(note)?.[0]?.[0];
    el?.scrollIntoView({ block: 'center' });
    const r = el?.getBoundingClientRect();
    return r ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;
  },
};
