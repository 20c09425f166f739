// The grammar as VS Code reads it (vscode-textmate on oniguruma's
// WebAssembly), for the extension's tests in test/ and the repository's
// comparison of the editors (tests/editors). It stays outside test/, where
// Node's test runner would take it for a test of its own, and out of the
// package (.vscodeignore).
const fs = require('node:fs');
const path = require('node:path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scopeName) => {
      if (scopeName !== 'source.ftm') return null;
      const file = path.join(__dirname, 'syntaxes', 'ftm.tmLanguage.json');
      return vsctm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
    },
  });
  return registry.loadGrammar('source.ftm');
}

module.exports = { loadGrammar, INITIAL: vsctm.INITIAL };
