// The composer's work kept: drafts restored on reload with their
// instruments, a new score named untitled.ftm everywhere, undo that stops at
// the opened text, line endings kept, Save and the warning before leaving.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { openPage, root, sharedBrowser } from './harness.mjs';

const env = sharedBrowser();

const state = (page) => page.evaluate(() => window.melodine.state());
const compiled = (page) =>
  page.evaluate(
    () => new Promise((done) => document.addEventListener('melodine-compiled', done, { once: true })),
  );

// Selects all of the editor's text and types `text` over it, as a person would.
async function typeOver(page, text) {
  await page.click('.cm-content');
  await page.keyboard.press('Control+A');
  const done = page.evaluate(
    (t) =>
      new Promise((ok) => {
        const check = () => (window.melodine.state().score === t ? ok() : setTimeout(check, 20));
        check();
      }),
    text,
  );
  await page.keyboard.insertText(text);
  await done;
  await page.evaluate(() => window.melodine.compileNow());
}

async function reopen(opened) {
  await opened.page.reload();
  await opened.page.waitForFunction(() => document.body.classList.contains('ready') && window.melodine);
}

describe('keeping the work', () => {
  test('a typed score is untitled.ftm in its messages, its downloads and its link, and a reload restores it', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    const score = '.TITLE Mine\nM1|[INS=PIANO]1 2 3 4|\nM1|[INS=PIANO]1 2 3|\n';
    await typeOver(page, score);
    assert.equal((await state(page)).name, 'untitled.ftm');
    assert.equal(await page.inputValue('#score-name'), 'untitled.ftm');
    // Line 3's bar holds three quarters of four: the compiler's warning, with the new name.
    assert.match(await page.locator('#diagnostics li').first().textContent(), /UNTITLED\.FTM\(3\)/);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-ork')]);
    assert.equal(download.suggestedFilename(), 'untitled.ork');
    const link = await page.evaluate(() => window.melodine.shareLink());
    assert.match(link, /&name=untitled\.ftm$/);

    // Named, then reloaded: the text and the name come back.
    await page.fill('#score-name', 'mine');
    await page.press('#score-name', 'Enter');
    await page.waitForFunction(() => window.melodine.state().name === 'mine.ftm');
    await page.evaluate(() => window.melodine.keepDraft());
    await reopen(opened);
    const back = await state(page);
    assert.equal(back.name, 'mine.ftm');
    assert.equal(back.score, score);
    // The recent scores, the latest first: the one named, then the example
    // the page opened on (and untitled.ftm between, if it was kept before it
    // was named).
    const recent = await page.locator('#examples optgroup[label="Recent"] option').allTextContents();
    assert.match(recent[0], /^mine\.ftm · \S/);
    assert.match(recent.at(-1), /^ode\.ftm · \S/);
    assert.deepEqual(opened.errors, []);
    await opened.context.close();
  });

  test('a draft comes back with the instrument files it was given', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    const flute = readFileSync(join(root, 'examples', 'instruments', 'FLUTE.TMB'));
    await page.setInputFiles('#open-file', { name: 'whistle.tmb', mimeType: 'application/octet-stream', buffer: flute });
    await page.waitForFunction(() => document.querySelector('#instruments li.dropped'));
    await typeOver(page, '.TMBPATH instruments\nM1|[INS=WHISTLE]1 2 3 4|\n');
    assert.equal((await state(page)).errors, 0);
    await page.evaluate(() => window.melodine.keepDraft());
    await reopen(opened);
    await page.waitForFunction(() => window.melodine.state().hasModule);
    assert.equal((await state(page)).errors, 0);
    assert.equal(await page.locator('#instruments li.dropped').textContent(), 'WHISTLE');
    await opened.context.close();
  });

  test('a reload during playback brings back the score that was open, not the last one typed', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    await typeOver(page, '.TITLE Typed\nM1|[INS=PIANO]1 2 3 4|\n');
    await page.evaluate(() => window.melodine.keepDraft());
    await Promise.all([compiled(page), page.selectOption('#examples', 'grace.ftm')]);
    await page.click('#play');
    await page.waitForFunction(() => window.melodine.state().playing);
    await reopen(opened);
    const back = await state(page);
    assert.equal(back.name, 'grace.ftm');
    assert.equal(back.score, readFileSync(join(root, 'examples', 'grace.ftm'), 'utf8'));
    await opened.context.close();
  });

  test('undo stops at the text a score was opened with', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    const grace = readFileSync(join(root, 'examples', 'grace.ftm'), 'utf8');
    await Promise.all([compiled(page), page.selectOption('#examples', 'grace.ftm')]);
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('; mine');
    for (let i = 0; i < 3; ++i) await page.keyboard.press('Control+Z');
    assert.equal((await state(page)).score, grace);
    await opened.context.close();
  });

  test('a CR LF file keeps CR LF, typed lines included, in what Save writes', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    const crlf = '.TITLE Crlf\r\nM1|[INS=PIANO]1 2 3 4|\r\n';
    await Promise.all([
      compiled(page),
      page.setInputFiles('#open-file', { name: 'crlf.ftm', mimeType: 'text/plain', buffer: Buffer.from(crlf) }),
    ]);
    assert.equal((await state(page)).score, crlf);
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('M1|5 4 3 2|');
    await page.keyboard.press('Enter');
    const expected = `${crlf}M1|5 4 3 2|\r\n`;
    assert.equal((await state(page)).score, expected);
    // Where the browser cannot write files back, Save downloads the score.
    await page.evaluate(() => delete window.showSaveFilePicker);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    assert.equal(download.suggestedFilename(), 'crlf.ftm');
    assert.equal(readFileSync(await download.path(), 'latin1'), expected);
    await opened.context.close();
  });

  test('a file mixing CR LF, LF and a lone CR comes back byte for byte, edits touching only their lines', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    // Three CR LF, two LF, and a lone CR, which the compiler reads as a blank
    // inside its line: 'K' is on the compiler's line 5, column 8.
    const mixed = '.TITLE Mixed\r\nM1|[INS=PIANO]1 2 3 4|\n\r\nM1|1 2\r3 4|\nM1|1 2 K 4|\r\n';
    await Promise.all([
      compiled(page),
      page.setInputFiles('#open-file', { name: 'mixed.ftm', mimeType: 'text/plain', buffer: Buffer.from(mixed) }),
    ]);
    assert.equal((await state(page)).score, mixed);
    const error = page.locator('#diagnostics li.error');
    assert.match(await error.textContent(), /line 5:8.*error 6110: 'K'/);
    // The editor shows the lone CR as a space: its lines are the compiler's.
    await error.locator('button').click();
    const head = await page.evaluate(() => window.melodine.view.state.selection.main.head);
    assert.equal(head, mixed.indexOf('K') - 2, 'the message takes the cursor to the K (two CR LF before it)');
    await page.evaluate(() => delete window.showSaveFilePicker);
    const saved = async () => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
      return readFileSync(await download.path(), 'latin1');
    };
    assert.equal(await saved(), mixed, 'opened and saved unchanged');
    // Joining line 2 to line 3 and undoing it gives line 2 back its LF.
    await page.click('.cm-content');
    await page.evaluate(() => {
      const view = window.melodine.view;
      view.dispatch({ selection: { anchor: view.state.doc.line(3).from } });
    });
    await page.keyboard.press('Backspace');
    assert.equal((await state(page)).score, mixed.replace('4|\n\r\n', '4|\r\n'));
    await page.keyboard.press('Control+Z');
    assert.equal((await state(page)).score, mixed, 'undo puts the LF back');

    // Typing at the end of the LF line keeps its LF; a new line at the end
    // takes CR LF, the file's most common ending.
    await page.click('.cm-content');
    await page.evaluate(() => {
      const view = window.melodine.view;
      view.dispatch({ selection: { anchor: view.state.doc.line(2).to } });
    });
    await page.keyboard.type('5 6 7 8|');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('M1|5 4 3 2|');
    await page.keyboard.press('Enter');
    const edited =
      '.TITLE Mixed\r\nM1|[INS=PIANO]1 2 3 4|5 6 7 8|\n\r\nM1|1 2\r3 4|\nM1|1 2 K 4|\r\nM1|5 4 3 2|\r\n';
    assert.equal((await state(page)).score, edited);
    assert.equal(await saved(), edited, 'saved after the edits');
    await page.evaluate(() => window.melodine.keepDraft());
    await reopen(opened);
    assert.equal((await state(opened.page)).score, edited, 'the draft restored');
    await opened.context.close();
  });

  test('Save writes back into the file the browser handed over, and then leaving asks nothing', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    // A stand-in for the browser's file picker and the file it hands back.
    await page.evaluate(() => {
      window.written = [];
      window.pickers = 0;
      window.showSaveFilePicker = async ({ suggestedName }) => {
        window.pickers += 1;
        window.suggested = suggestedName;
        return {
          name: 'tune.ftm',
          createWritable: async () => {
            const chunks = [];
            return {
              write: async (bytes) => chunks.push(new TextDecoder().decode(bytes)),
              close: async () => window.written.push(chunks.join('')),
            };
          },
        };
      };
    });
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('; one');
    assert.equal(await page.evaluate(() => window.melodine.dirty()), true);
    await page.keyboard.press('Control+S');
    await page.waitForFunction(() => window.written.length === 1);
    await page.keyboard.type(' two');
    await page.click('#save');
    await page.waitForFunction(() => window.written.length === 2);
    const saved = await page.evaluate(() => ({ written: window.written, pickers: window.pickers, s: window.suggested }));
    assert.equal(saved.pickers, 1, 'the second Save writes to the same file');
    assert.equal(saved.s, 'ode.ftm');
    assert.ok(saved.written[0].endsWith('; one') && saved.written[1].endsWith('; one two'));
    assert.equal((await state(page)).name, 'tune.ftm');
    assert.equal(await page.evaluate(() => window.melodine.dirty()), false);
    await opened.context.close();
  });

  test('a Latin-1 score opened with the picker keeps its bytes: its columns are characters, Save writes it back unchanged', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    // "Café" and an é in the music, one byte each (0xE9), which is not UTF-8.
    const latin1 = Buffer.from('.TITLE Caf\xe9\nM1|[INS=PIANO]1 \xe9 3 4|\n', 'latin1');
    await page.evaluate((bytes) => {
      window.written = [];
      window.showOpenFilePicker = async () => [
        {
          kind: 'file',
          name: 'cafe.ftm',
          getFile: async () => new File([new Uint8Array(bytes)], 'cafe.ftm'),
          createWritable: async () => {
            const chunks = [];
            return {
              write: async (b) => chunks.push(...new Uint8Array(b)),
              close: async () => window.written.push(chunks),
            };
          },
        },
      ];
      window.showSaveFilePicker = async () => {
        throw new Error('Save asked for a new file');
      };
    }, [...latin1]);
    await Promise.all([compiled(page), page.click('#open')]);
    const back = await state(page);
    assert.equal(back.name, 'cafe.ftm');
    assert.equal(back.score, '.TITLE Café\nM1|[INS=PIANO]1 é 3 4|\n');
    // The é is line 2's 17th character (M1| 3, [INS=PIANO] 11, "1 " 2), and
    // the short bar's closing | its 22nd: one column for the é.
    const items = await page.locator('#diagnostics li').allTextContents();
    assert.ok(items.some((t) => /line 2:17/.test(t) && /'é' : unknown character/.test(t)), items.join('\n'));
    assert.ok(items.some((t) => /line 2:22/.test(t) && /wrong timing value/.test(t)), items.join('\n'));
    // Saved untouched, then with a line typed: the same bytes, and Latin-1 bytes after.
    await page.click('#save');
    await page.waitForFunction(() => window.written.length === 1);
    assert.deepEqual(Buffer.from(await page.evaluate(() => window.written[0])), latin1);
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('; é');
    await page.keyboard.press('Control+S');
    await page.waitForFunction(() => window.written.length === 2);
    assert.deepEqual(
      Buffer.from(await page.evaluate(() => window.written[1])),
      Buffer.concat([latin1, Buffer.from([0x3b, 0x20, 0xe9])]),
    );
    // The download, where nothing can be written back, is the same bytes.
    await page.evaluate(() => {
      delete window.showSaveFilePicker;
    });
    await page.fill('#score-name', 'other');
    await page.press('#score-name', 'Enter');
    await page.waitForFunction(() => window.melodine.state().name === 'other.ftm');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    assert.deepEqual(readFileSync(await download.path()), Buffer.concat([latin1, Buffer.from([0x3b, 0x20, 0xe9])]));
    assert.deepEqual(opened.errors, []);
    await opened.context.close();
  });

  test('two untitled scores are two drafts in Recent, and each comes back as it was', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    const first = '.TITLE First\nM1|[INS=PIANO]1 2 3 4|\n';
    const second = '.TITLE Second\nM1|[INS=PIANO]5 4 3 2|\n';
    await typeOver(page, first);
    await page.evaluate(() => window.melodine.keepDraft());
    await page.click('#new');
    await page.waitForFunction(() => window.melodine.state().score === '');
    await typeOver(page, second);
    await page.evaluate(() => window.melodine.keepDraft());
    await reopen(opened);
    // The one typed last is open again; the first is still there beside it.
    assert.equal((await state(page)).score, second);
    const options = page.locator('#examples optgroup[label="Recent"] option');
    const labels = await options.allTextContents();
    assert.equal(labels.filter((l) => l.startsWith('untitled.ftm · ')).length, 2, labels.join(', '));
    await Promise.all([compiled(page), page.selectOption('#examples', await options.nth(1).getAttribute('value'))]);
    assert.equal((await state(page)).score, first);
    assert.equal((await state(page)).name, 'untitled.ftm');
    // And a reload now brings back the first.
    await reopen(opened);
    assert.equal((await state(page)).score, first);
    await opened.context.close();
  });

  test('leaving with unsaved changes asks first', async () => {
    const opened = await openPage(env.browser, env.url);
    const { page } = opened;
    await page.click('.cm-content');
    await page.keyboard.type('; unsaved');
    const asked = new Promise((ok) =>
      page.once('dialog', async (dialog) => {
        ok(dialog.type());
        await dialog.accept();
      }),
    );
    await page.close({ runBeforeUnload: true });
    assert.equal(await asked, 'beforeunload');
    await opened.context.close();
  });
});
