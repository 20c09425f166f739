// The composer's work kept: drafts restored on reload with their
// instruments, a new score named untitled.ftm everywhere, undo that stops at
// the opened text, line endings kept, Save and the warning before leaving.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { openPage, root, startBrowser } from './harness.mjs';

let env;

before(async () => {
  env = await startBrowser();
});

after(async () => {
  await env?.browser.close();
  env?.server.close();
});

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
    assert.equal(recent[0], 'mine.ftm');
    assert.equal(recent.at(-1), 'ode.ftm');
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
            let text = '';
            return { write: async (t) => (text += t), close: async () => window.written.push(text) };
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
