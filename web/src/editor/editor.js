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

export function createEditor(parent, { onChange, extensions = [] }) {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [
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
        EditorView.contentAttributes.of({ 'aria-label': 'Score', spellcheck: 'false' }),
        ...extensions,
      ],
    }),
  });
}

// The compiler's diagnostics as the editor's underlines.
export function markDiagnostics(view, diagnostics) {
  const doc = view.state.doc;
  const marks = diagnostics.map((d) => {
    const { from, to } = linePosition(doc, d.line, d.column);
    return { from, to, severity: d.severity, message: d.text, source: `${d.severity} ${d.number}` };
  });
  view.dispatch(setDiagnostics(view.state, marks));
}
