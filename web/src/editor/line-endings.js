// Each line's ending as its file has it (LF or CR LF), kept apart from the
// editor's text, which breaks every line the same way. A break the edits
// leave alone keeps its ending; a new one takes the file's most common.
// A lone CR is no break to the compiler but a blank inside its line: the
// editor shows it as a space and the file gets its CR back. Only what
// differs from the common ending is remembered, by its place in the
// editor's text.
import { StateEffect, StateField } from '@codemirror/state';
import { invertedEffects } from '@codemirror/commands';

// The editor's text of a file's text.
export const editorText = (text) => text.replace(/\r(?!\n)/g, ' ');

// {major, odd: [[position, ending]] in order} of a file's text.
function endingsOf(text) {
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

// The editor's character that stands for `ending`.
const standIn = (ending) => (ending === '\r' ? ' ' : '\n');

// Whether a change removed the break (or lone CR) at `position`.
function removed(changes, position) {
  let gone = false;
  changes.iterChangedRanges((fromA, toA) => (gone ||= fromA <= position && toA > position));
  return gone;
}

// An ending put back where undo puts its character back.
const restoreEnding = StateEffect.define({
  map: ([position, ending], mapping) => [mapping.mapPos(position, 1), ending],
});

function withRestored(odd, doc, restored) {
  for (const [position, ending] of restored) {
    if (doc.sliceString(position, position + 1) !== standIn(ending)) continue;
    const at = odd.findIndex(([p]) => p >= position);
    if (at < 0) odd.push([position, ending]);
    else odd.splice(at, odd[at][0] === position ? 1 : 0, [position, ending]);
  }
  return odd;
}

const lineEndings = StateField.define({
  create: () => ({ major: '\n', odd: [] }),
  update(value, tr) {
    if (!tr.docChanged) return value;
    const restored = tr.effects.filter((e) => e.is(restoreEnding)).map((e) => e.value);
    if (value.odd.length === 0 && restored.length === 0) return value;
    const odd = [];
    for (const [position, ending] of value.odd)
      if (!removed(tr.changes, position)) odd.push([tr.changes.mapPos(position, 1), ending]);
    return { major: value.major, odd: withRestored(odd, tr.state.doc, restored) };
  },
});

// Undoing an edit that took breaks away gives them back their endings.
const undoKeepsEndings = invertedEffects.of((tr) =>
  tr.docChanged
    ? tr.startState
        .field(lineEndings)
        .odd.filter(([position]) => removed(tr.changes, position))
        .map((odd) => restoreEnding.of(odd))
    : [],
);

// The extensions that keep the endings of `text`, a file's text.
export const lineEndingsOf = (text) => [lineEndings.init(() => endingsOf(text)), undoKeepsEndings];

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
