// Starts `melo lsp` for .ftm scores and stops it with the editor.
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const settings = vscode.workspace.getConfiguration('melodine');
  const server = {
    command: settings.get('meloPath', 'melo'),
    args: ['lsp'],
    transport: TransportKind.stdio,
  };
  client = new LanguageClient(
    'melodine',
    'MELODINE scores',
    { run: server, debug: server },
    {
      documentSelector: [{ scheme: 'file', language: 'ftm' }, { scheme: 'untitled', language: 'ftm' }],
      initializationOptions: {
        debounceMs: settings.get('debounceMs', 5),
        barNumbers: settings.get('barNumbers', true),
      },
      // The server hears of a changed melodine.* setting (barNumbers).
      synchronize: { configurationSection: 'melodine' },
    },
  );
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
