// A compiled note found by its place, and said in words for a hover.
import { NOTE, NOTE_FIELDS, noteAt as packedNote, noteCount } from '../engine/wasm.js';

const F = NOTE_FIELDS.length;
const { line: LINE, column: COLUMN } = NOTE;
const NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const UNITS_PER_QUARTER = 480;
const LENGTHS = [
  [1920, 'a whole note'],
  [960, 'a half note'],
  [480, 'a quarter'],
  [240, 'an eighth'],
  [120, 'a sixteenth'],
  [60, 'a thirty-second'],
];

// The note written at the editor's line and character column, or
// at one of the two columns after it (a note's octave and accidental
// marks stand before its degree).
export function noteAt(session, line, column) {
  const notes = session.result?.notes;
  if (!notes) return null;
  for (let i = 0, n = noteCount(notes); i < n; ++i) {
    const c = notes[i * F + COLUMN];
    if (notes[i * F + LINE] === line && c >= column && c <= column + 2) return packedNote(notes, i);
  }
  return null;
}

export const pitchName = (midi) => `${NAMES[midi % 12]}${Math.floor(midi / 12) - 1}`;

export function lengthName(units) {
  for (const [u, name] of LENGTHS) {
    if (units === u) return name;
    if (units === (u * 3) / 2) return `${name.replace(/^an? /, 'a dotted ')}`;
  }
  const quarters = units / UNITS_PER_QUARTER;
  return `${Number.isInteger(quarters) ? quarters : quarters.toFixed(3)} quarters`;
}

export function clockTime(seconds) {
  const m = Math.floor(seconds / 60);
  return `${m}:${(seconds - 60 * m).toFixed(2).padStart(5, '0')}`;
}

export function describeNote(session, note) {
  // The second the module sounds it, at the driver's clock.
  const seconds = session.timeline.tickToSeconds(session.timeline.unitsToTick(note.start));
  return (
    `M${note.voice + 1} · ${pitchName(note.pitch)} (MIDI ${note.pitch}) · ${lengthName(note.length)} · ` +
    `at ${clockTime(seconds)} · velocity ${note.velocity}`
  );
}
