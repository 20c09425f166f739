// Each line's ending as its file has it (LF, CR LF, or a lone CR), kept
// apart from the editor's text, which breaks every line the same way.
// A break the edits leave alone keeps its ending; a new one takes the
// file's most common of LF and CR LF (the two the compiler reads as a
// break). Only the breaks that differ from that one are remembered, by
// their place in the editor's text.
import { StateField } from '@codemirror/state';

// {major, odd: [[position, ending]] in order} of a file's text.
export function endingsOf(text) {
  const odd = [];
  let crlf = 0;
  let lf = 0;
  let removed = 0;
  for (const match of text.matchAll(/\r\n|\r|\n/g)) {
    const ending = match[0];
    if (ending === '\r\n') ++crlf;
    else if (ending === '\n') ++lf;
    odd.push([match.index - removed, ending]);
    removed += ending.length - 1;
  }
  const major = crlf > lf ? '\r\n' : '\n';
  return { major, odd: odd.filter(([, ending]) => ending !== major) };
}

// Whether a change removed the break at `position`.
function removed(changes, position) {
  let gone = false;
  changes.iterChangedRanges((fromA, toA) => (gone ||= fromA <= position && toA > position));
  return gone;
}

export const lineEndings = StateField.define({
  create: () => ({ major: '\n', odd: [] }),
  update(value, tr) {
    if (!tr.docChanged || value.odd.length === 0) return value;
    const odd = [];
    for (const [position, ending] of value.odd)
      if (!removed(tr.changes, position)) odd.push([tr.changes.mapPos(position, 1), ending]);
    return { major: value.major, odd };
  },
});

// The editor's text as its file holds it, each line with its own ending.
export function fileText(state) {
  const { major, odd } = state.field(lineEndings, false) ?? { major: '\n', odd: [] };
  const doc = state.doc;
  const pieces = [];
  let at = 0;
  for (const [position, ending] of odd) {
    pieces.push(doc.sliceString(at, position, major), ending);
    at = position + 1;
  }
  pieces.push(doc.sliceString(at, doc.length, major));
  return pieces.join('');
}
