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

// The colours are the stylesheet's (style.css), light and dark.
const tone = (name) => `var(--hl-${name})`;

export const scoreHighlight = syntaxHighlighting(
  HighlightStyle.define([
    { tag: t.keyword, color: tone('keyword'), fontWeight: '600' },
    { tag: t.string, color: tone('string') },
    { tag: t.heading, color: tone('heading'), fontWeight: '700' },
    { tag: t.comment, color: tone('comment'), fontStyle: 'italic' },
    { tag: t.bracket, color: tone('switch') },
    { tag: t.propertyName, color: tone('switch') },
    { tag: t.atom, color: tone('value') },
    { tag: t.operator, color: tone('octave'), fontWeight: '600' },
    { tag: t.separator, color: tone('heading'), fontWeight: '700' },
    { tag: t.modifier, color: tone('octave') },
    { tag: t.number, color: tone('note') },
    { tag: t.null, color: tone('rest') },
    { tag: t.punctuation, color: tone('length') },
    { tag: t.meta, color: tone('meta') },
    { tag: t.invalid, color: '#ffffff', backgroundColor: tone('invalid') },
  ]),
);
