// The VS Code grammar's reading of scores, one letter a character (see
// highlight_agreement_test.cpp): node textmate_classes.js OUT FILE...
const fs = require('node:fs');
const path = require('node:path');

const extension = path.resolve(__dirname, '../../editors/vscode');
const { loadGrammar, INITIAL } = require(path.join(extension, 'load-grammar.js'));

const classes = [
  ['comment.line', 'C'], ['keyword.control.directive', 'D'], ['string.unquoted.parameter', 'P'],
  ['entity.name.section.voice', 'H'], ['constant.numeric.note', 'N'], ['constant.character.note', 'N'],
  ['constant.language.rest', 'R'], ['storage.modifier.accidental', 'A'], ['storage.modifier.octave', 'O'],
  ['keyword.operator.duration', 'L'], ['keyword.operator.tie', 'I'], ['punctuation.separator.bar', 'B'],
  ['keyword.control.bar-check', 'K'], ['support.constant.marker', 'M'], ['variable.parameter.switch', 'S'],
  ['constant.other.switch-value', 'V'],
];

function classOf(scopes) {
  const inner = scopes[scopes.length - 1];
  for (const [scope, letter] of classes) if (inner.startsWith(scope)) return letter;
  return '.';
}

async function main() {
  const [out, ...files] = process.argv.slice(2);
  const grammar = await loadGrammar();
  let text = '';
  for (const file of files) {
    text += `FILE ${file}\n`;
    let state = INITIAL;
    const lines = fs.readFileSync(file, 'utf8').split(/\r\n|\n/);
    if (lines[lines.length - 1] === '') lines.pop();
    for (const line of lines) {
      const { tokens, ruleStack } = grammar.tokenizeLine(line, state);
      state = ruleStack;
      let row = '';
      for (const t of tokens) {
        for (const ch of line.slice(t.startIndex, t.endIndex)) row += ch.charCodeAt(0) <= 32 ? '.' : classOf(t.scopes);
      }
      text += `${row}\n`;
    }
  }
  fs.writeFileSync(out, text);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
