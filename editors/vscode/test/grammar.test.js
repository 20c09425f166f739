// The TextMate grammar on scores of its own (test/fixtures, so the test
// runs wherever the extension is): every line tokenises, and notes,
// switches, comments, dot commands and voice headers get their scopes.
// tests/editors in the repository compares it with the other editors on
// every example and fixture there.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadGrammar, INITIAL } = require('../load-grammar.js');

const fixtures = path.join(__dirname, 'fixtures');

// Every token of a text, each with its text and its innermost scope.
function tokenise(grammar, text) {
  const lines = text.split(/\r?\n/);
  let state = INITIAL;
  const result = [];
  for (const [number, line] of lines.entries()) {
    const { tokens, ruleStack, stoppedEarly } = grammar.tokenizeLine(line, state, 1000);
    assert.equal(stoppedEarly, false, `line ${number + 1} took too long`);
    let covered = 0;
    for (const t of tokens) {
      assert.equal(t.startIndex, covered, `line ${number + 1}: a gap before ${t.startIndex}`);
      covered = t.endIndex;
      result.push({ line: number, start: t.startIndex, text: line.slice(t.startIndex, t.endIndex), scopes: t.scopes });
    }
    assert.ok(covered >= line.length, `line ${number + 1} not covered`);
    state = ruleStack;
  }
  return result;
}

const scoped = (tokens, scope) => tokens.filter((t) => t.scopes.some((s) => s.startsWith(scope)));

test('every score tokenises, with notes, switches and comments scoped', async () => {
  const grammar = await loadGrammar();
  const files = fs.readdirSync(fixtures).filter((f) => f.toLowerCase().endsWith('.ftm'));
  assert.deepEqual(files.sort(), ['letters.ftm', 'tune.ftm']);
  for (const file of files) {
    const tokens = tokenise(grammar, fs.readFileSync(path.join(fixtures, file), 'utf8'));
    for (const scope of ['keyword.control.directive', 'entity.name.section.voice', 'variable.parameter.switch',
      'punctuation.separator.bar']) {
      assert.ok(scoped(tokens, scope).length > 0, `${file}: no ${scope}`);
    }
    const notes = scoped(tokens, 'constant.numeric.note').length + scoped(tokens, 'constant.character.note').length;
    assert.ok(notes > 0, `${file}: no notes`);
  }
});

// Hand-picked places of one line, by character.
test('the parts of a voice line', async () => {
  const grammar = await loadGrammar();
  const line = 'M1|[INS=FLUTE,VEL=76,E]#3 0 +5/- | ; tune';
  const tokens = tokenise(grammar, line);
  const at = (index) => tokens.find((t) => t.start <= index && index < t.start + t.text.length);
  const expect = [
    [0, 'entity.name.section.voice.ftm'],
    [3, 'punctuation.definition.switch.begin.ftm'],
    [4, 'variable.parameter.switch.ftm'],
    [7, 'keyword.operator.assignment.ftm'],
    [8, 'constant.other.switch-value.ftm'],
    [21, 'storage.modifier.octave.ftm'],
    [22, 'punctuation.definition.switch.end.ftm'],
    [23, 'storage.modifier.accidental.ftm'],
    [24, 'constant.numeric.note.ftm'],
    [26, 'constant.language.rest.ftm'],
    [28, 'storage.modifier.octave.ftm'],
    [29, 'constant.numeric.note.ftm'],
    [30, 'keyword.operator.duration.ftm'],
    [31, 'keyword.operator.duration.ftm'],
    [33, 'punctuation.separator.bar.ftm'],
    [35, 'comment.line.semicolon.ftm'],
  ];
  for (const [index, scope] of expect) {
    const token = at(index);
    assert.ok(token, `nothing at ${index}`);
    assert.ok(token.scopes.includes(scope), `${index} '${line[index]}': ${token.scopes.join(' ')}, not ${scope}`);
  }
});

test('a dot command and its parameter, then its comment', async () => {
  const grammar = await loadGrammar();
  const tokens = tokenise(grammar, '.TEMPO 112 ; lively');
  assert.deepEqual(tokens.map((t) => [t.text, t.scopes.at(-1)]), [
    ['.TEMPO', 'keyword.control.directive.ftm'],
    [' ', 'source.ftm'],
    ['112', 'string.unquoted.parameter.ftm'],
    [' ', 'source.ftm'],
    ['; lively', 'comment.line.semicolon.ftm'],
  ]);
});

test('M17 opens no voice, an indented header does, and after .LINE5 the letters are notes', async () => {
  const grammar = await loadGrammar();
  const read = (file) => tokenise(grammar, fs.readFileSync(path.join(fixtures, file), 'utf8'));
  const onLine = (tokens, line) => tokens.filter((t) => t.line === line);
  const tune = read('tune.ftm');
  assert.deepEqual(scoped(onLine(tune, 7), 'entity.name.section.voice'), []);
  assert.deepEqual(scoped(onLine(tune, 7), 'constant.numeric.note'), []);
  assert.deepEqual(scoped(onLine(tune, 6), 'entity.name.section.voice').map((t) => t.text), ['m2 :']);
  assert.deepEqual(scoped(onLine(tune, 6), 'comment.line').map((t) => t.text), ['; indented, a colon']);
  // "M1|[1=G]G A B C|D-E F G|": eight letter notes, and the G of [1=G] a value.
  const letters = read('letters.ftm');
  assert.equal(scoped(onLine(letters, 2), 'constant.character.note').length, 8);
  assert.deepEqual(scoped(onLine(letters, 2), 'constant.other.switch-value').map((t) => t.text), ['G']);
  assert.deepEqual(scoped(onLine(letters, 2), 'constant.numeric.note'), []);
});
