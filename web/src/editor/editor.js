// The score editor: CodeMirror with the score's language, its diagnostics
// and the sounding notes. `extensions` are the other features' own.
import {
  EditorView,
  keymap,
  lineNumbers,
  highlightActiveLine,
  highlightActiveLineGutter,
  drawSelection,
} from '@codemirror/view';
import { EditorState } from '@codemirror/state';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { lintGutter, setDiagnostics } from '@codemirror/lint';

import { scoreLanguage, scoreHighlight } from './score-language.js';
import { playedField } from './played.js';
import { linePosition } from './places.js';
import { editorText, lineEndingsOf } from './line-endings.js';

let editorExtensions = [];

export function createEditor(parent, { onChange, extensions = [] }) {
  editorExtensions = [
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightActiveLine(),
        drawSelection(),
        history(),
        keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
        scoreLanguage,
        scoreHighlight,
        lintGutter(),
        playedField,
        EditorView.updateListener.of((u) => {
          if (u.docChanged) onChange(u);
        }),
        // tabindex: the editor's scroller holds a focusable element for every
    // tool that looks (contenteditable alone does not count for some).
    EditorView.contentAttributes.of({ 'aria-label': 'Score', spellcheck: 'false', tabindex: '0' }),
        ...extensions,
  ];
  return new EditorView({ parent, state: stateFor('') });
}

// The editor's lines end as the file's do (line-endings.js).
function stateFor(text) {
  return EditorState.create({
    doc: editorText(text),
    extensions: [...editorExtensions, lineEndingsOf(text)],
  });
}

// Puts a newly opened text into the editor with a history of its own, so
// that undo never goes past it.
export function loadText(view, text) {
  view.setState(stateFor(text));
}

// The compiler's diagnostics as the editor's underlines.
export function markDiagnostics(view, diagnostics) {
  const doc = view.state.doc;
  const marks = diagnostics.map((d) => {
    const { from, to } = linePosition(doc, d.line, d.column);
    return { from, to, severity: d.severity, message: d.shown ?? d.text, source: `${d.severity} ${d.number}` };
  });
  view.dispatch(setDiagnostics(view.state, marks));
}
