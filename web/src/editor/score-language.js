// The score's own highlighting: dot commands, voice headers, switches,
// notes, octave and accidental marks, length marks, bar lines, comments.
import { StreamLanguage, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';

const LENGTH_MARKS = '/-.T^';

const scoreParser = {
  name: 'melodine-score',
  startState: () => ({ letters: false, inSwitch: false, afterEquals: false }),
  copyState: (s) => ({ ...s }),
  token(stream, state) {
    if (stream.sol()) {
      state.inSwitch = false;
      if (stream.match(/^\.[A-Za-z0-9]+/)) {
        if (/^\.LINE5$/i.test(stream.current())) state.letters = true;
        return 'keyword';
      }
      if (stream.match(/^M\d{1,2}\|/i)) return 'heading';
    }
    if (stream.peek() === ';') {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.eatSpace()) return null;
    const line = stream.string;
    if (line.startsWith('.')) {
      // A dot command's argument, up to a comment.
      stream.match(/^[^;]+/);
      return 'string';
    }
    const ch = stream.next();
    if (state.inSwitch) {
      if (ch === ']') {
        state.inSwitch = false;
        return 'bracket';
      }
      if (ch === ',') {
        state.afterEquals = false;
        return 'punctuation';
      }
      if (ch === '=') {
        state.afterEquals = true;
        return 'operator';
      }
      stream.match(/^[^,\]=;]*/);
      return state.afterEquals ? 'atom' : 'propertyName';
    }
    if (ch === '[') {
      state.inSwitch = true;
      state.afterEquals = false;
      return 'bracket';
    }
    if (ch === '|') return 'separator';
    if (ch === '%') return 'meta';
    if (ch === '+' || ch === '_') return 'operator';
    if (ch === '#' || ch === '@' || ch === '~') return 'modifier';
    if (ch === '0') return 'null';
    if (state.letters ? /[A-Ga-g]/.test(ch) : /[1-7]/.test(ch)) return 'number';
    if (LENGTH_MARKS.includes(ch)) return 'punctuation';
    if (ch === 'P' || ch === 'Q') return 'meta';
    return 'invalid';
  },
};

export const scoreLanguage = StreamLanguage.define(scoreParser);

export const scoreHighlight = syntaxHighlighting(
  HighlightStyle.define([
    { tag: t.keyword, color: '#8a3ab9', fontWeight: '600' },
    { tag: t.string, color: '#1c6b48' },
    { tag: t.heading, color: '#0b5cad', fontWeight: '700' },
    { tag: t.comment, color: '#7a7f87', fontStyle: 'italic' },
    { tag: t.bracket, color: '#b35c00' },
    { tag: t.propertyName, color: '#b35c00' },
    { tag: t.atom, color: '#9a4a00' },
    { tag: t.operator, color: '#c0392b', fontWeight: '600' },
    { tag: t.separator, color: '#0b5cad', fontWeight: '700' },
    { tag: t.modifier, color: '#c0392b' },
    { tag: t.number, color: '#1f2328' },
    { tag: t.null, color: '#9aa0a6' },
    { tag: t.punctuation, color: '#6d4c9e' },
    { tag: t.meta, color: '#d35400' },
    { tag: t.invalid, color: '#ffffff', backgroundColor: '#d93025' },
  ]),
);
