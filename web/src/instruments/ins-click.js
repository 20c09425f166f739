// A click on the name in [INS=NAME] opens that instrument in the editor.
import { editInstrument } from './list.js';

// The instrument file ("FLUTE.TMB") whose INS=NAME covers `column` of the
// line, or null. A comment (from ';') holds none.
export function instrumentAt(lineText, column) {
  const music = lineText.split(';')[0];
  for (const m of music.matchAll(/INS=([^,\]\s]+)/gi)) {
    if (column < m.index || column > m.index + m[0].length) continue;
    const bare = m[1].split(/[\\/:]/).pop().replace(/\.[^.]*$/, '');
    return bare ? `${bare.toUpperCase()}.TMB` : null;
  }
  return null;
}

export function watchInstrumentClicks(view) {
  view.contentDOM.addEventListener('click', (e) => {
    const pos = view.posAtCoords({ x: e.clientX, y: e.clientY });
    if (pos === null) return;
    const line = view.state.doc.lineAt(pos);
    const fileName = instrumentAt(line.text, pos - line.from);
    if (fileName) editInstrument(fileName);
  });
}
