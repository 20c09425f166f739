// What the editor knows of the language, as the language server does:
// completion of dot commands, switch names and values (instrument names
// among them), and hovers on dot commands, switches and notes. The words
// and their meanings are the server's own (melo/lsp/score_words, through
// the WebAssembly); `know` gives what changes as the page runs:
//   know.words()        {dotCommands, switches}
//   know.instruments()  [{name, detail}], the names a score may give INS=
//   know.noteAt(line, column)       the compiled note written there, or null
//   know.describeNote(note)         a line of words about it
import { autocompletion } from '@codemirror/autocomplete';
import { hoverTooltip } from '@codemirror/view';
import { characterColumn } from './places.js';
import { readLine } from './score-language.js';

// The values of the switches that take a letter, as the server offers them.
const LETTER_VALUES = {
  MODE: [
    ['P', 'percussion mode'],
    ['M', 'melody mode'],
  ],
  X: [
    ['B', 'both sides'],
    ['L', 'left side'],
    ['R', 'right side'],
  ],
};

// The meanings are Markdown; the page shows them as plain words.
const plain = (markdown) => markdown.replace(/\*\*|`/g, '');

// The switch item the cursor is in: {name, value, from} or null.
function switchItemBefore(before) {
  if (before.includes(';')) return null;
  const open = before.lastIndexOf('[');
  if (open < 0 || before.indexOf(']', open) >= 0 || before.indexOf('|', open) >= 0) return null;
  const item = before.slice(open + 1).split(',').pop();
  const eq = item.indexOf('=');
  const lead = item.length - item.trimStart().length;
  if (eq < 0) return { name: item.trimStart(), value: null, from: before.length - item.length + lead };
  const value = item.slice(eq + 1).trimStart();
  return { name: item.slice(0, eq).trim().toUpperCase(), value, from: before.length - value.length };
}

function completions(know) {
  return (context) => {
    const line = context.state.doc.lineAt(context.pos);
    const before = line.text.slice(0, context.pos - line.from);
    const dot = /^\s*(\.[A-Za-z0-9]*)$/.exec(before);
    const { dotCommands, switches } = know.words();
    if (dot)
      return {
        from: context.pos - dot[1].length,
        options: dotCommands.map((w) => ({
          label: `.${w.name}`,
          detail: w.summary,
          info: plain(w.meaning),
          type: 'keyword',
        })),
        validFor: /^\.[A-Za-z0-9]*$/,
      };
    if (!/^\s*M/i.test(before)) return null;
    const item = switchItemBefore(before);
    if (!item) return null;
    const from = line.from + item.from;
    if (item.value === null)
      return {
        from,
        options: switches.map((w) => ({ label: w.name, detail: w.summary, info: plain(w.meaning), type: 'property' })),
        validFor: /^[A-Za-z]*$/,
      };
    if (item.name === 'INS')
      return {
        from,
        options: know.instruments().map(({ name, detail }) => ({ label: name, detail, type: 'variable' })),
        validFor: /^[A-Za-z0-9_]*$/,
      };
    const letters = LETTER_VALUES[item.name];
    if (letters)
      return { from, options: letters.map(([label, detail]) => ({ label, detail, type: 'enum' })), validFor: /^[A-Za-z]?$/ };
    return null;
  };
}

function tip(pos, end, text) {
  return {
    pos,
    end,
    above: true,
    create() {
      const dom = document.createElement('div');
      dom.className = 'hover-note';
      dom.textContent = text;
      return { dom };
    },
  };
}

// What the line's reading says is under `index`: [start, end, name].
function tokenAt(text, index, state) {
  return readLine(text, state).find(([from, to]) => index >= from && index < to) ?? null;
}

function hovers(know) {
  return hoverTooltip((view, pos) => {
    const line = view.state.doc.lineAt(pos);
    const index = pos - line.from;
    // Whether .LINE5 holds does not change what a hover names; a note is
    // looked up among the compiled ones by its place.
    const token = tokenAt(line.text, index, { letters: false, seenVoice: false });
    const { dotCommands, switches } = know.words();
    const from = token ? line.from + token[0] : pos;
    const to = token ? line.from + token[1] : pos;
    if (token?.[2] === 'keyword') {
      const word = dotCommands.find((w) => `.${w.name}` === line.text.slice(token[0], token[1]).toUpperCase());
      return word ? tip(from, to, plain(word.meaning)) : null;
    }
    if (token?.[2] === 'propertyName') {
      const word = switches.find((w) => w.name === line.text.slice(token[0], token[1]).trim().toUpperCase());
      return word ? tip(from, to, plain(word.meaning)) : null;
    }
    const note = know.noteAt(line.number, characterColumn(line.text, index));
    return note ? tip(pos, pos + 1, know.describeNote(note)) : null;
  });
}

export function scoreKnowledge(know) {
  return [autocompletion({ override: [completions(know)] }), hovers(know)];
}
