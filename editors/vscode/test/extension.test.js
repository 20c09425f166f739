// The extension's wiring, with stand-ins for VS Code and the language
// client: what it starts (the melo of the settings, with `lsp`), for which
// documents, with which initialization options, and that it stops it.
const test = require('node:test');
const assert = require('node:assert/strict');
const Module = require('node:module');
const path = require('node:path');

function loadWith(settings) {
  const seen = { started: 0, stopped: 0 };
  const vscode = {
    workspace: {
      getConfiguration: (section) => ({
        get: (key, fallback) => (section === 'melodine' && key in settings ? settings[key] : fallback),
      }),
    },
  };
  class LanguageClient {
    constructor(id, name, server, client) {
      Object.assign(seen, { id, name, server, client });
    }
    start() { seen.started += 1; return Promise.resolve(); }
    stop() { seen.stopped += 1; return Promise.resolve(); }
  }
  const client = { LanguageClient, TransportKind: { stdio: 0 } };
  const resolve = Module._load;
  Module._load = function load(request, ...rest) {
    if (request === 'vscode') return vscode;
    if (request === 'vscode-languageclient/node') return client;
    return resolve.call(this, request, ...rest);
  };
  try {
    const file = path.join(__dirname, '..', 'extension.js');
    delete require.cache[require.resolve(file)];
    return { extension: require(file), seen };
  } finally {
    Module._load = resolve;
  }
}

test('starts melo lsp for ftm scores with the settings, and stops it', async () => {
  const { extension, seen } = loadWith({ meloPath: '/opt/melo/bin/melo', debounceMs: 40, barNumbers: false });
  const context = { subscriptions: [] };
  await extension.activate(context);
  assert.equal(seen.started, 1);
  assert.deepEqual(seen.server.run, { command: '/opt/melo/bin/melo', args: ['lsp'], transport: 0 });
  assert.deepEqual(seen.server.debug, seen.server.run);
  assert.deepEqual(seen.client.documentSelector, [
    { scheme: 'file', language: 'ftm' },
    { scheme: 'untitled', language: 'ftm' },
  ]);
  assert.deepEqual(seen.client.initializationOptions, { debounceMs: 40, barNumbers: false });
  assert.equal(seen.client.synchronize.configurationSection, 'melodine');
  await extension.deactivate();
  assert.equal(seen.stopped, 1);
});

test('without settings: melo from the PATH, bar numbers on', async () => {
  const { extension, seen } = loadWith({});
  await extension.activate({ subscriptions: [] });
  assert.equal(seen.server.run.command, 'melo');
  assert.deepEqual(seen.client.initializationOptions, { debounceMs: 5, barNumbers: true });
});
