// The editor's highlighting of a text as one letter a character (the
// letters of score-language.js's TOKEN_LETTERS; '.' for blanks, line
// breaks and anything unmarked), read from the syntax tree the editor
// itself builds: for the tests that hold it to the language server's.
import { EditorState } from '@codemirror/state';
import { ensureSyntaxTree } from '@codemirror/language';
import { scoreLanguage, TOKEN_LETTERS } from './score-language.js';

export function highlightLetters(text) {
  const state = EditorState.create({ doc: text, extensions: [scoreLanguage] });
  const tree = ensureSyntaxTree(state, state.doc.length, 60000);
  const letters = new Array(state.doc.length).fill('.');
  tree.iterate({
    enter(node) {
      const letter = TOKEN_LETTERS[node.name];
      if (!letter) return;
      for (let i = node.from; i < node.to; ++i) letters[i] = letter;
    },
  });
  // Back to the text's own characters: a break the editor counts as one
  // may be two (CR LF).
  const doc = state.doc;
  let out = '';
  let at = 0;
  for (let n = 1; n <= doc.lines; ++n) {
    const line = doc.line(n);
    for (let i = line.from; i < line.to; ++i) out += text.charCodeAt(at + i - line.from) <= 32 ? '.' : letters[i];
    at += line.length;
    while (at < text.length && (text[at] === '\r' || text[at] === '\n')) {
      const crlf = text[at] === '\r' && text[at + 1] === '\n';
      out += crlf ? '..' : '.';
      at += crlf ? 2 : 1;
      break;
    }
  }
  return out;
}
