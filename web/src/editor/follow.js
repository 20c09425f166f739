// The notes sounding now, marked in the editor as the music plays; with
// "Follow" on, the editor keeps the first of them in view.
import { EditorView } from '@codemirror/view';
import { linePosition } from './places.js';
import { playedMark, setPlayed } from './played.js';
import { NOTE, NOTE_FIELDS, soundingNotes } from '../engine/wasm.js';

const F = NOTE_FIELDS.length;
const { line: LINE, column: COLUMN } = NOTE;

const FOLLOW_KEY = 'melodine-follow';
const following = () => document.getElementById('follow')?.checked;

// The toggle keeps its place across visits.
export function wireFollow() {
  const box = document.getElementById('follow');
  box.checked = localStorage.getItem(FOLLOW_KEY) !== 'off';
  box.addEventListener('change', () => localStorage.setItem(FOLLOW_KEY, box.checked ? 'on' : 'off'));
}

export const followView = {
  position(tick, session) {
    const r = session.result;
    if (!session.playing || !r) return;
    const units = session.timeline.tickToUnits(tick);
    const doc = session.view.state.doc;
    const notes = r.notes;
    const marks = [];
    for (const i of soundingNotes(notes, units)) {
      const line = notes[i * F + LINE];
      if (line > doc.lines) continue;
      const { from, to } = linePosition(doc, line, notes[i * F + COLUMN]);
      if (to > from) marks.push(playedMark.range(from, to));
    }
    marks.sort((a, b) => a.from - b.from);
    const effects = [setPlayed.of(marks)];
    if (following() && marks.length) effects.push(EditorView.scrollIntoView(marks[0].from, { y: 'nearest' }));
    session.view.dispatch({ effects });
  },
  stopped(session) {
    session.view.dispatch({ effects: setPlayed.of([]) });
  },
};
