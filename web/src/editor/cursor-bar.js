// The tick where the bar under the cursor starts to sound: the first note
// written after the bar line before the cursor, in that voice's line.
import { bytesBefore } from './places.js';
import { NOTE_FIELDS, noteCount } from '../engine/wasm.js';

const F = NOTE_FIELDS.length;
const [LINE, COLUMN, START] = ['line', 'column', 'start'].map((f) => NOTE_FIELDS.indexOf(f));

export function barTickAtCursor(session) {
  const r = session.result;
  const notes = r?.notes;
  if (!notes || !noteCount(notes)) return 0;
  const state = session.view.state;
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head);
  const barStart = line.text.lastIndexOf('|', head - line.from - 1) + 1;
  const before = bytesBefore(line.text, barStart);
  let start = null;
  let after = null; // not in a music line: the first note written after the cursor
  for (let i = 0, n = noteCount(notes); i < n; ++i) {
    const [l, c, s] = [notes[i * F + LINE], notes[i * F + COLUMN], notes[i * F + START]];
    if (l === line.number && c > before && (start === null || s < start)) start = s;
    if (l > line.number && (after === null || s < after)) after = s;
  }
  start ??= after;
  if (start === null) return 0;
  // A tick early, so that rounding never drops the note itself.
  return Math.max(0, Math.floor(session.timeline.unitsToTick(start)) - 1);
}
