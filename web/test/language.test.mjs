// The editor knows the language as the language server does: its
// highlighting reads every example and fixture as the server's reading
// does, completion offers the server's dot commands, switches and the
// instruments at hand, and a hover says what a note is.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { openPage, root, sharedBrowser } from './harness.mjs';

let main;
const env = sharedBrowser(async () => {
  main = await openPage(env.browser, env.url);
});

function scoreFiles() {
  const files = [];
  for (const folder of ['examples', join('fuzz', 'scores')])
    for (const f of readdirSync(join(root, folder)).sort()) if (f.endsWith('.ftm')) files.push(join(folder, f));
  return files;
}

// The page's letters and the server's for the bytes (one character a byte).
function readings(page, bytes) {
  return page.evaluate(async (b) => {
    const bytes = new Uint8Array(b);
    const text = Array.from(bytes, (c) => String.fromCharCode(c)).join('');
    return { page: window.melodine.highlightLetters(text), server: await window.melodine.outlineLetters(bytes) };
  }, [...bytes]);
}

async function typeAt(page, text, where) {
  await page.evaluate(
    ({ text, where }) => {
      const view = window.melodine.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, selection: { anchor: where } });
      view.focus();
    },
    { text, where },
  );
}

async function completionsFor(page, text, where = text.length) {
  await typeAt(page, text, where);
  await page.keyboard.press('Control+Space');
  await page.waitForSelector('.cm-tooltip-autocomplete li');
  const items = await page.$$eval('.cm-tooltip-autocomplete li', (lis) =>
    lis.map((li) => [
      li.querySelector('.cm-completionLabel').textContent,
      li.querySelector('.cm-completionDetail')?.textContent ?? '',
    ]),
  );
  await page.keyboard.press('Escape');
  return items;
}

describe('the editor knows the language', () => {
  test('its highlighting reads every example and fixture as the language server does', async () => {
    const files = scoreFiles();
    assert.ok(files.length >= 10, `${files.length} files`);
    for (const file of files) {
      const bytes = readFileSync(join(root, file));
      const { page, server } = await readings(main.page, bytes);
      assert.equal(server.length, bytes.length, file);
      const lines = (s) => {
        const rows = [];
        for (let at = 0, i = 0; i <= bytes.length; ++i)
          if (i === bytes.length || bytes[i] === 10) rows.push(s.slice(at, i)), (at = i + 1);
        return rows;
      };
      const [mine, theirs] = [lines(page), lines(server)];
      for (let l = 0; l < theirs.length; ++l) assert.equal(mine[l], theirs[l], `${file} line ${l + 1}`);
    }
  });

  test('an indented voice header is a header; M17| is none; .LINE5 turns letters into notes', async () => {
    // Worked out by hand, one letter a character (see score-language.js).
    const cases = [
      ['  M1|1 2 3 4|', '..HHHN.N.N.NB'],
      ['M17|1 2', '.......'],
      ['M1|[INS=FLUTE,E]+1-; x', 'HHH.SSS.VVVVV.O.ONLC.C'],
      ['.TEMPO 96 ; fast', 'DDDDDD.PP.C.CCCC'],
    ];
    for (const [text, letters] of cases) {
      const { page, server } = await readings(main.page, Buffer.from(text, 'latin1'));
      assert.equal(server, letters, `the server on ${text}`);
      assert.equal(page, letters, text);
    }
    const line5 = '.LINE5\nM1|C D 1|';
    const read = await readings(main.page, Buffer.from(line5, 'latin1'));
    assert.equal(read.server, 'DDDDDD.HHHN.N..B');
    assert.equal(read.page, 'DDDDDD.HHHN.N..B');
  });

  test('completion offers the dot commands, the switches and the instruments at hand', async () => {
    const { page } = main;
    const dots = await completionsFor(page, '.');
    assert.deepEqual(dots.find(([l]) => l === '.TEMPO'), ['.TEMPO', 'opening tempo, 45 to 240']);
    assert.ok(dots.some(([l]) => l === '.TMBPATH') && dots.some(([l]) => l === '.LINE5'));
    assert.deepEqual((await completionsFor(page, '.TE'))[0], ['.TEMPO', 'opening tempo, 45 to 240']);

    const switches = await completionsFor(page, 'M1|[IN');
    assert.ok(switches.some(([l]) => l === 'INS'), JSON.stringify(switches));

    const flute = readFileSync(join(root, 'examples', 'instruments', 'FLUTE.TMB'));
    const index =
      '; General MIDI instrument set written by melo bank import from GENMIDI.op2\n' +
      '; file       GM  note  offset  name\n' +
      'GM041.TMB    41     -       0  Violin\n';
    await page.setInputFiles('#open-file', [
      { name: 'GM041.TMB', mimeType: 'application/octet-stream', buffer: flute },
      { name: 'WHISTLE.TMB', mimeType: 'application/octet-stream', buffer: flute },
      { name: 'INDEX.TXT', mimeType: 'text/plain', buffer: Buffer.from(index) },
    ]);
    await page.waitForFunction(() => document.querySelectorAll('#instruments li.dropped').length === 2);
    const names = Object.fromEntries(await completionsFor(page, 'M1|[VEL=80,INS='));
    assert.equal(names.GM041, 'Violin (General MIDI)');
    assert.equal(names.WHISTLE, 'WHISTLE.TMB, dropped');
    assert.equal(names.FLUTE, 'FLUTE.TMB, built in');
    assert.deepEqual(await completionsFor(page, 'M1|[X='), [
      ['B', 'both sides'],
      ['L', 'left side'],
      ['R', 'right side'],
    ]);
  });

  test('a hover on a note says what it is and when it sounds', async () => {
    const { page } = main;
    // At 120 a minute a quarter lasts 0.5 s: after a quarter and a half
    // note the third starts at 1.50 s. The '+' holds for the notes after it:
    // degree 5 (7 semitones) at octave 4 in C (key offset 3) is
    // 7 + 4 × 12 + 3 + 21 = 79, G5; the velocity is the voice's first, 64.
    const score = '.TEMPO 120\nM1|[INS=PIANO]1 +3- 5|\n';
    await page.evaluate(async (t) => {
      const view = window.melodine.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: t } });
      await window.melodine.compileNow();
    }, score);
    const box = await page.evaluate((at) => {
      const r = window.melodine.view.coordsAtPos(at);
      return { x: r.left + 2, y: (r.top + r.bottom) / 2 };
    }, score.indexOf('5'));
    await page.mouse.move(box.x, box.y);
    const tip = await page.waitForSelector('.hover-note');
    assert.equal(await tip.textContent(), 'M1 · G5 (MIDI 79) · a quarter · at 0:01.50 · velocity 64');
  });
});
