// The staff view in headless Chromium: the renderer and the staff's
// WebAssembly load only when the staff opens; every bundled example draws, each of its notes on the
// staff; a click on a note puts the editor's cursor on its character; the
// editor's cursor marks its note; the playing notes are marked as the music
// plays; an edit re-draws only its system; it works offline; it prints.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { openOffline, openPage, root, sharedBrowser, startBrowser } from './harness.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const shots = process.env.MELODINE_SCREENSHOTS ?? join(root, 'build-web', 'screenshots');

const env = sharedBrowser();

// Resolves with the next drawing's detail; call before what causes it.
function nextDrawing(page) {
  return page.evaluate(
    () => new Promise((ok) => document.addEventListener('melodine-staff-drawn', (e) => ok(e.detail), { once: true })),
  );
}

async function openStaff(page) {
  const drawn = nextDrawing(page);
  await page.check('#staff-toggle');
  return drawn;
}

async function openExample(page, name) {
  const drawn = nextDrawing(page);
  await page.selectOption('#examples', name);
  return drawn;
}

describe('the staff', () => {
  test('its renderer and writer load only when the staff opens, and every example draws with all its notes', async () => {
    const { page, context, errors } = await openPage(env.browser, env.url);
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await page.waitForTimeout(200);
    const staffFiles = () => asked.filter((p) => p.endsWith('/staff-renderer.js') || p.endsWith('/staff.wasm'));
    assert.deepEqual(staffFiles(), []);
    await openStaff(page);
    assert.deepEqual(staffFiles().sort(), ['/staff-renderer.js', '/staff.wasm']);
    const names = await page.evaluate(() => window.melodine.examples);
    assert.ok(names.length >= 5);
    for (const name of names) {
      if (name !== 'ode.ftm') await openExample(page, name);
      const state = await page.evaluate(() => ({
        staff: window.melodine.staff.state(),
        notes: window.melodine.state(),
        count: document.querySelectorAll('#staff .abcjs-note').length,
      }));
      const notes = await page.evaluate(async (n) => {
        const m = window.melodine;
        return (await m.compile(m.state().score, n)).notes.length;
      }, name);
      // Every note of the music has its place on the staff.
      assert.equal(state.staff.notesDrawn, notes, name);
      assert.ok(state.count > 0 && state.staff.systems > 1, name);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a click on a note puts the editor cursor on its character, and the editor cursor marks its note', async () => {
    const { page, context, errors } = await openPage(env.browser, env.url);
    await openStaff(page);
    // ode.ftm line 13 is "M1|3 3 4 5|5 4 3 2|...": the flute's first note is
    // its "3" at column 4, the fourth note its "5" at column 10.
    const notes = await page.evaluate(async () => {
      const m = window.melodine;
      return (await m.compile(m.state().score, 'ode.ftm')).notes;
    });
    const flute = notes.map((n, i) => ({ ...n, i })).filter((n) => n.voice === 0);
    const box = await page.evaluate((i) => window.melodine.staff.noteBox(i), flute[0].i);
    assert.ok(box, 'the first flute note is drawn');
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const place = await page.evaluate(() => {
      const v = window.melodine.view;
      const head = v.state.selection.main.head;
      const line = v.state.doc.lineAt(head);
      return { line: line.number, column: head - line.from + 1, focused: v.hasFocus };
    });
    assert.deepEqual(place, { line: 13, column: 4, focused: true });
    // Two steps right from column 8 put the cursor after the "5" of column 10.
    await page.evaluate(() => {
      const v = window.melodine.view;
      v.dispatch({ selection: { anchor: v.state.doc.line(13).from + 7 } });
    });
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    const marked = await page.evaluate(() => window.melodine.staff.state());
    assert.equal(notes[marked.cursorNote].line, 13);
    assert.equal(notes[marked.cursorNote].column, 10);
    assert.equal(marked.cursorNote, flute[3].i);
    assert.ok(marked.cursorMarked > 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the notes that sound are marked as the music plays', async () => {
    const { page, context, errors } = await openPage(env.browser, env.url);
    await openStaff(page);
    const notes = await page.evaluate(async () => {
      const m = window.melodine;
      return (await m.compile(m.state().score, 'ode.ftm')).notes;
    });
    await page.click('#play');
    const seen = [];
    for (const after of [5000, 5600]) {
      await page.waitForFunction((s) => window.melodine.state().seconds > s, after / 1000);
      seen.push(await page.evaluate(() => window.melodine.staff.state()));
    }
    await page.click('#stop');
    assert.ok(seen[1].units > seen[0].units, 'the cursor moves on');
    for (const s of seen) {
      // Exactly the notes sounding at that moment are marked.
      const sounding = notes
        .map((n, i) => (n.start <= s.units && s.units < n.start + n.length ? i : -1))
        .filter((i) => i >= 0);
      assert.ok(sounding.length >= 3);
      assert.deepEqual(s.playingNotes, sounding);
      assert.ok(s.playingMarked > 0);
    }
    await page.waitForFunction(() => window.melodine.staff.state().playingMarked === 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('an edit re-draws the one system it changed', async () => {
    const { page, context, errors } = await openPage(env.browser, env.url);
    await openStaff(page);
    const before = await page.evaluate(() => window.melodine.staff.state().systems);
    const drawn = nextDrawing(page);
    // The flute's first note, line 13 column 4, from 3 to 5.
    await page.evaluate(() => {
      const v = window.melodine.view;
      const at = v.state.doc.line(13).from + 3;
      v.dispatch({ changes: { from: at, to: at + 1, insert: '5' } });
    });
    const detail = await drawn;
    assert.equal(detail.redrawn, 1);
    assert.equal(await page.evaluate(() => window.melodine.staff.state().systems), before);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('after one visit the staff opens and draws with no network', async () => {
    const own = await startBrowser();
    const { page, context, errors } = await openOffline(own);
    await openStaff(page);
    assert.ok((await page.evaluate(() => window.melodine.staff.state().notesDrawn)) > 500);
    assert.deepEqual(errors, []);
    await own.browser.close();
  });

  test('screenshots at 1280×800 (light and dark) and 390×844, the music playing', async () => {
    mkdirSync(shots, { recursive: true });
    for (const [name, viewport, colorScheme] of [
      ['desktop', { width: 1280, height: 800 }, 'light'],
      ['phone', { width: 390, height: 844 }, 'light'],
      ['desktop-dark', { width: 1280, height: 800 }, 'dark'],
    ]) {
      const { page, context, errors } = await openPage(env.browser, env.url, viewport, { colorScheme });
      await openStaff(page);
      await page.click('#play');
      await page.waitForFunction(() => window.melodine.state().seconds > 5.5);
      await page.screenshot({ path: join(shots, `staff-${name}.png`), fullPage: name === 'phone' });
      await page.click('#stop');
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('axe-core finds no violation with the staff open, light and dark', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const { page, context } = await openPage(env.browser, env.url, { width: 1280, height: 800 }, { colorScheme });
      await openStaff(page);
      await page.addScriptTag({ content: axeSource });
      const found = await page.evaluate(async () =>
        (await window.axe.run(document, { resultTypes: ['violations'] })).violations.map((v) => v.id),
      );
      assert.deepEqual(found, [], colorScheme);
      await context.close();
    }
  });

  test('printing shows the staff alone', async () => {
    const { page, context } = await openPage(env.browser, env.url);
    await openStaff(page);
    await page.emulateMedia({ media: 'print' });
    const shown = await page.evaluate(() =>
      ['editor-pane', 'side', 'roll-pane', 'staff'].map((id) => getComputedStyle(document.getElementById(id)).display),
    );
    assert.deepEqual(shown, ['none', 'none', 'none', 'block']);
    const pdf = await page.pdf({ format: 'A4' });
    assert.ok(pdf.length > 20000);
    await context.close();
  });
});
