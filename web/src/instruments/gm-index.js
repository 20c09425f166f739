// The index melo bank import writes beside the General MIDI set (INDEX.TXT):
// each file's General MIDI name, for the completion of INS= names.
//   ; General MIDI instrument set written by melo bank import from ...
//   ; file       GM  note  offset  name
//   GM001.TMB     1     -       0  Acoustic Grand Piano
const MARK = '; General MIDI instrument set written by melo bank import';

export const isGmIndex = (text) => text.startsWith(MARK);

// Map from the instrument's name ("GM001") to its General MIDI name.
export function gmNames(text) {
  const names = new Map();
  for (const line of text.split(/\r?\n/)) {
    if (!line || line.startsWith(';')) continue;
    const m = /^(\S+)\.TMB\s+(\d+)\s+(\S+)\s+(-?\d+)\s+(.*)$/i.exec(line);
    if (m) names.set(m[1].toUpperCase(), m[5].trim());
  }
  return names;
}
