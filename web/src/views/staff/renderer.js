// The staff's renderer, abcjs, bundled on its own (staff-renderer.js) and
// loaded when the staff is first opened, so that the page without it stays
// light.
import abcjs from 'abcjs';

// Draws one system's ABC into `element`; gives back each note's drawn
// elements by the first character of the note in the text.
// A narrow system sets its title and credits smaller, so that a long
// composer line stays within the staff's width.
const NARROW_HEAD = { titlefont: '"Times New Roman" 16', composerfont: '"Times New Roman" 7 italic' };

export function drawSystem(element, abc, { width, narrow, onClick }) {
  const [tune] = abcjs.renderAbc(element, abc, {
    format: narrow ? NARROW_HEAD : {},
    add_classes: true,
    staffwidth: width,
    responsive: 'resize',
    paddingtop: 4,
    paddingbottom: 4,
    paddingleft: 4,
    paddingright: 4,
    selectionColor: '#1a73e8',
    clickListener: (note) => onClick(note.startChar),
  });
  const byChar = new Map();
  for (const line of tune?.lines ?? [])
    for (const staff of line.staff ?? [])
      for (const voice of staff.voices ?? [])
        for (const el of voice)
          if (el.el_type === 'note' && el.abselem?.elemset?.length) byChar.set(el.startChar, el.abselem.elemset);
  return byChar;
}
