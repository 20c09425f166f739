// The score's own highlighting, read line by line as the language server
// reads a score (melo/lsp/score_outline): comments from ';', dot commands
// and their parameter, voice headers M1| to M16| (indented ones too), and
// in the music every mark the compiler knows, switch groups included. The
// browser tests hold it to the server's reading of every example and
// fixture.
import { StreamLanguage, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';

// The token names, one for each kind of the server's reading.
export const TOKEN_LETTERS = {
  comment: 'C',
  keyword: 'D', // a dot command
  string: 'P', // its parameter
  heading: 'H', // a voice header
  number: 'N', // a note
  null: 'R', // a rest
  modifier: 'A', // an accidental
  operator: 'O', // an octave mark
  punctuation: 'L', // a length mark
  tie: 'I',
  separator: 'B', // a bar line
  barCheck: 'K',
  marker: 'M',
  bracket: '.',
  propertyName: 'S', // a switch's name
  atom: 'V', // its value
};

// The reader takes every control character for a blank.
const blank = (c) => c.charCodeAt(0) <= 32;
const validVoice = (v) => v >= 1 && v <= 16;

const MARKS = {
  0: 'null',
  W: 'number',
  X: 'number',
  Y: 'number',
  Z: 'number',
  '#': 'modifier',
  '@': 'modifier',
  '~': 'modifier',
  '+': 'operator',
  _: 'operator',
  T: 'punctuation',
  '/': 'punctuation',
  '-': 'punctuation',
  '.': 'punctuation',
  '^': 'tie',
  '|': 'separator',
  ':': 'separator',
  '%': 'barCheck',
  P: 'marker',
  Q: 'marker',
};

function mark(c, letters) {
  if (c >= '1' && c <= '7') return letters ? null : 'number';
  if (c >= 'A' && c <= 'G') return letters ? 'number' : null;
  return MARKS[c] ?? null;
}

// The tokens of one line, [start, end, name], in order; `state` carries
// whether .LINE5 stood before the first voice.
export function readLine(text, state) {
  const tokens = [];
  const add = (from, to, name) => to > from && tokens.push([from, to, name]);
  let end = text.indexOf(';');
  const comment = end >= 0 ? [end, text.length, 'comment'] : null;
  if (end < 0) end = text.length;
  let start = 0;
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  if (start < end && text[start] === '.') dotCommand(text, start, end, state, add);
  else if (start < end && text[start].toUpperCase() === 'M') voiceLine(text, start, end, state, add);
  if (comment) tokens.push(comment);
  return tokens;
}

function dotCommand(text, start, end, state, add) {
  let nameEnd = start + 1;
  while (nameEnd < end && !blank(text[nameEnd])) ++nameEnd;
  add(start, nameEnd, 'keyword');
  if (!state.seenVoice && text.slice(start + 1, nameEnd).toUpperCase() === 'LINE5') state.letters = true;
  let p = nameEnd;
  while (p < end && blank(text[p])) ++p;
  add(p, end, 'string');
}

function voiceLine(text, start, end, state, add) {
  // Outside brackets a colon is a bar line, so "M1:" opens a voice too.
  let bar = start;
  while (bar < end && text[bar] !== '|' && text[bar] !== ':' && text[bar] !== '[') ++bar;
  if (bar === end || text[bar] === '[') return;
  let p = start + 1;
  while (p < bar && blank(text[p])) ++p;
  let negative = false;
  if (p < bar && (text[p] === '+' || text[p] === '-')) negative = text[p++] === '-';
  let number = 0;
  while (p < bar && text[p] >= '0' && text[p] <= '9' && number < 1000) number = number * 10 + (text.charCodeAt(p++) - 48);
  const voice = negative ? -number : number;
  // M17| and M0| hold no music.
  if (!validVoice(voice)) return;
  state.seenVoice = true;
  add(start, bar + 1, 'heading');
  for (let q = bar + 1; q < end; ) {
    const c = text[q].toUpperCase();
    if (c === '[') {
      q = group(text, q, end, add);
      continue;
    }
    const name = mark(c, state.letters);
    if (name) add(q, q + 1, name);
    ++q;
  }
}

// A switch group from its '[' up to its ']'; it stops without one at a
// '[', a '|' or the end of the line.
function group(text, open, end, add) {
  let close = open + 1;
  while (close < end && text[close] !== ']' && text[close] !== '[' && text[close] !== '|') ++close;
  const closed = close < end && text[close] === ']';
  add(open, open + 1, 'bracket');
  for (let item = open + 1; item <= close; ) {
    let comma = item;
    while (comma < close && text[comma] !== ',') ++comma;
    switchItem(text, item, comma, add);
    if (comma < close) add(comma, comma + 1, 'bracket');
    item = comma + 1;
  }
  if (closed) add(close, close + 1, 'bracket');
  return closed ? close + 1 : close;
}

function switchItem(text, start, end, add) {
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  if (start === end) return;
  const eq = text.slice(start, end).indexOf('=');
  let nameEnd = eq < 0 ? end : start + eq;
  while (nameEnd > start && blank(text[nameEnd - 1])) --nameEnd;
  const name = text.slice(start, nameEnd).toUpperCase();
  const hasValue = eq >= 0 && start + eq + 1 < end;
  const octave = !hasValue && name.length === 1 && name >= 'A' && name <= 'G';
  add(start, nameEnd, octave ? 'operator' : 'propertyName');
  if (eq >= 0) {
    add(start + eq, start + eq + 1, 'bracket');
    let v = start + eq + 1;
    while (v < end && blank(text[v])) ++v;
    add(v, end, 'atom');
  }
}

const scoreParser = {
  name: 'melodine-score',
  startState: () => ({ letters: false, seenVoice: false, tokens: [], next: 0 }),
  copyState: (s) => ({ ...s }),
  token(stream, state) {
    if (stream.sol()) {
      state.tokens = readLine(stream.string, state);
      state.next = 0;
    }
    while (state.next < state.tokens.length && state.tokens[state.next][1] <= stream.pos) ++state.next;
    const token = state.tokens[state.next];
    if (!token) {
      stream.skipToEnd();
      return null;
    }
    if (token[0] > stream.pos) {
      stream.pos = token[0];
      return null;
    }
    stream.pos = token[1];
    return token[2];
  },
  tokenTable: { tie: t.special(t.punctuation), barCheck: t.meta, marker: t.labelName },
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
    { tag: t.special(t.punctuation), color: tone('length'), fontWeight: '700' },
    { tag: t.labelName, color: tone('meta'), fontWeight: '600' },
  ]),
);
