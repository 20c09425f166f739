// A click on the name in [INS=NAME] opens that instrument in the editor.
import { readLine } from '../editor/score-language.js';
import { editInstrument } from './list.js';

// The instrument file ("FLUTE.TMB") whose INS=NAME covers `column` of the
// line, or null. The switch is found in the line as the editor reads it
// (the core's reading, to which the browser tests hold it): a comment, a
// dot command or a line outside a voice holds none.
export function instrumentAt(lineText, column) {
  const tokens = readLine(lineText, { letters: false, seenVoice: false });
  for (let i = 0; i + 2 < tokens.length; ++i) {
    const [from, to, kind] = tokens[i];
    const value = tokens[i + 2];
    if (kind !== 'propertyName' || lineText.slice(from, to).toUpperCase() !== 'INS') continue;
    if (lineText[tokens[i + 1][0]] !== '=' || value[2] !== 'atom') continue;
    if (column < from || column > value[1]) continue;
    const bare = lineText.slice(value[0], value[1]).split(/[\\/:]/).pop().replace(/\.[^.]*$/, '');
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
