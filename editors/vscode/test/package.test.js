// The extension as a package: vsce builds it without a warning from a copy
// of this folder anywhere (not only inside the repository), with the
// bundle, the grammar, the language configuration, the readme and the
// licence in it, and nothing else (no tests, no node_modules).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const extension = path.resolve(__dirname, '..');
const vsce = require.resolve('@vscode/vsce/vsce', { paths: [extension] });

function copyExtension() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'melodine-vsix-'));
  for (const entry of fs.readdirSync(extension)) {
    if (entry === 'node_modules' || entry === 'dist' || entry.endsWith('.vsix')) continue;
    fs.cpSync(path.join(extension, entry), path.join(dir, entry), { recursive: true });
  }
  fs.symlinkSync(path.join(extension, 'node_modules'), path.join(dir, 'node_modules'));
  return dir;
}

test('vsce packages the extension without a warning, with only what it needs', () => {
  const dir = copyExtension();
  try {
    // Standard output and error together: vsce warns on either.
    const run = (...args) => {
      const r = spawnSync(process.execPath, [vsce, ...args], { cwd: dir, encoding: 'utf8' });
      assert.equal(r.status, 0, `vsce ${args[0]}: ${r.stdout}${r.stderr}`);
      return { all: r.stdout + r.stderr, out: r.stdout };
    };
    const output = run('package', '--out', path.join(dir, 'melodine-scores.vsix')).all;
    assert.doesNotMatch(output, /WARNING/i, output);
    assert.ok(fs.statSync(path.join(dir, 'melodine-scores.vsix')).size > 0);
    const files = run('ls').out.trim().split('\n').sort();
    assert.deepEqual(files, ['LICENSE', 'README.md', 'dist/extension.js', 'language-configuration.json', 'package.json',
      'syntaxes/ftm.tmLanguage.json']);
    // The bundle holds the language client: nothing from node_modules is needed.
    const bundle = fs.readFileSync(path.join(dir, 'dist', 'extension.js'), 'utf8');
    assert.match(bundle, /LanguageClient/);
    assert.doesNotMatch(bundle, /require\("vscode-languageclient/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
