// The instrument editor in a real browser: opened from a chip and from
// [INS=NAME], a changed attack heard in the next render, the computer
// keyboard and a Web MIDI keyboard (a test double for requestMIDIAccess)
// playing notes, Save's files with the bytes worked out by hand, and
// screenshots at a desktop and a phone size.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { root, sharedBrowser, typeScore } from './harness.mjs';

const RATE = 49716;
const shots = process.env.MELODINE_SCREENSHOTS ?? join(root, 'build-web', 'screenshots');
const FLUTE = readFileSync(join(root, 'examples', 'instruments', 'FLUTE.TMB'));
// A held flute note a bar long, then nothing.
const SCORE = 'M1|[INS=FLUTE,VEL=127]1---|\n';

// A MIDI input the page can be handed, installed before the page's scripts:
// window.fakeMidi.send([status, note, velocity]) is a message from it.
const MIDI_DOUBLE = `
  (() => {
    const input = { id: 'test', name: 'Test keyboard', onmidimessage: null };
    window.fakeMidi = { send: (data) => input.onmidimessage?.({ data: new Uint8Array(data) }) };
    navigator.requestMIDIAccess = async () => ({ inputs: new Map([['test', input]]), onstatechange: null });
  })();`;

const env = sharedBrowser();

async function open(viewport) {
  const context = await env.browser.newContext({ viewport, acceptDownloads: true });
  await context.addInitScript(MIDI_DOUBLE);
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(env.url);
  await page.waitForFunction(() => document.body.classList.contains('ready') && window.melodine);
  return { context, page, errors };
}

// The left channel's RMS over [from, to) seconds of the score's render.
async function renderLevels(page, windows) {
  return page.evaluate(async (windows) => {
    const { module } = await window.melodine.compile(window.melodine.state().score);
    const [left] = await window.melodine.render(module, 1);
    return windows.map(([from, to]) => {
      let sum = 0;
      const a = Math.round(from * 49716);
      const b = Math.round(to * 49716);
      for (let i = a; i < b; ++i) sum += left[i] * left[i];
      return Math.sqrt(sum / (b - a));
    });
  }, windows);
}

// Whether the output stays below 0.002 for `ms` on end, within `timeout`.
async function quietFor(page, ms, timeout) {
  const end = Date.now() + timeout;
  let since = null;
  while (Date.now() < end) {
    if ((await page.evaluate(() => window.melodine.state().level)) > 0.002) since = null;
    else if (Date.now() - (since ??= Date.now()) >= ms) return true;
    await new Promise((r) => setTimeout(r, 10));
  }
  return false;
}

const editorState = (page) => page.evaluate(() => window.melodine.instrumentEditor());
const waitForSound = (page) => page.waitForFunction(() => window.melodine.state().level > 0.01, null, { timeout: 5000 });
const waitForSilence = (page) => page.waitForFunction(() => window.melodine.state().level < 0.001, null, { timeout: 5000 });

describe('the instrument editor', () => {
  test('opens from a chip with the fields of the file', async () => {
    const { page, context, errors } = await open({ width: 1280, height: 800 });
    await page.click('#instruments .chip:text-is("FLUTE")');
    await page.waitForSelector('#instrument-editor:not([hidden])');
    const s = await editorState(page);
    assert.equal(s.fileName, 'FLUTE.TMB');
    assert.deepEqual(s.bytes, [...FLUTE]);
    // FLUTE's carrier: 0x20 61 (vibrato, sustained, multiple 1), 0x60 72
    // (attack 7, decay 2), 0x80 16 (sustain 1, release 6); C0 0C: feedback 6, fm.
    const value = (key) => page.$eval(`#instrument-editor [data-key="${key}"]`, (el) => (el.type === 'checkbox' ? el.checked : el.value));
    assert.equal(await value('carrier.attack'), '7');
    assert.equal(await value('carrier.decay'), '2');
    assert.equal(await value('carrier.sustain'), '1');
    assert.equal(await value('carrier.release'), '6');
    assert.equal(await value('carrier.vibrato'), true);
    assert.equal(await value('carrier.envelope'), '1');
    assert.equal(await value('feedback'), '6');
    assert.equal(await value('connection'), '0');
    assert.equal(await page.inputValue('#instrument-editor .name'), 'Flute');
    // Every field is a control with its range; the drawings are there.
    assert.equal(await page.locator('#instrument-editor [data-key]').count(), 26);
    assert.equal(await page.getAttribute('[data-key="modulator.total_level"]', 'max'), '63');
    assert.equal(await page.locator('#instrument-editor .picture svg').count(), 5);
    // The text form, editable: a wrong line is named with its range, a right
    // one moves the control and the bytes (attack 12: 0x60 becomes C2).
    await page.click('#instrument-editor .text-details summary');
    const text = await page.inputValue('#instrument-editor .text-form');
    assert.match(text, /^carrier\.attack = 7 /m);
    await page.fill('#instrument-editor .text-form', text.replace(/^carrier\.attack = 7/m, 'carrier.attack = 16'));
    assert.equal(
      await page.textContent('#instrument-editor .text-errors'),
      'line 22: carrier.attack = 16: out of range, 0 to 15',
    );
    await page.fill('#instrument-editor .text-form', text.replace(/^carrier\.attack = 7/m, 'carrier.attack = 12'));
    assert.equal(await page.textContent('#instrument-editor .text-errors'), '');
    assert.equal(await value('carrier.attack'), '12');
    assert.equal((await editorState(page)).bytes[41], 0xc2);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the envelopes are drawn from the chip's sound: a slow attack rises late, a sustained note holds", async () => {
    const { page, context, errors } = await open({ width: 1280, height: 800 });
    // The path's points as [x, y], y 4 at full level and 62 at -48 dB.
    const envelope = async (chip, op) => {
      await page.click(`#instruments .chip:text-is("${chip}")`);
      await page.waitForSelector('#instrument-editor:not([hidden])');
      const d = await page.getAttribute(`#instrument-editor .env-${op} path.env`, 'd');
      return [...d.matchAll(/[ML]([\d.]+) ([\d.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
    };
    // When the level first comes within 3 dB of the top, in px of 240 for 2 s.
    const rise = (points) => points.find(([, y]) => y <= 4 + 58 / 16)?.[0];
    // HARPSI's carrier: attack 15, at once. STRINGS': attack 5 (0x51), the
    // chip's 177 ms to full level at rate 20 (plus its key scale offset of
    // 1 at middle C), so about 20 px in; then decay 1 toward sustain level 1
    // (0x15), 96 dB in 39 s: 1.2 dB (1.45 px) from 0.5 s to 0.98 s, while
    // the key is held (sustained, 0x61) until it is let go at 1 s (x 120).
    const harpsi = await envelope('HARPSI', 'carrier');
    const strings = await envelope('STRINGS', 'carrier');
    assert.ok(rise(harpsi) < 3, `harpsichord at ${rise(harpsi)}`);
    assert.ok(rise(strings) > 10 && rise(strings) < 30, `strings at ${rise(strings)}`);
    const held = strings.filter(([x]) => x > 60 && x < 118).map(([, y]) => y);
    const fall = held.at(-1) - held[0];
    assert.ok(fall > 0.8 && fall < 2.2, `held: ${held}`);
    const after = strings.filter(([x]) => x > 200).map(([, y]) => y);
    assert.ok(Math.min(...after) > 20, 'released after the key off');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('opens from [INS=NAME] in the score', async () => {
    const { page, context, errors } = await open({ width: 1280, height: 800 });
    await typeScore(page, 'M1|[INS=brass]1 2 3 4|\n');
    await page.click('.cm-content .cm-line >> nth=0', { position: { x: 60, y: 8 } });
    await page.waitForSelector('#instrument-editor:not([hidden])');
    assert.equal((await editorState(page)).fileName, 'BRASS.TMB');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a faster carrier attack changes the next render's start, Save gives the bytes", async () => {
    const { page, context, errors } = await open({ width: 1280, height: 800 });
    await typeScore(page, SCORE);
    const windows = [
      [0, 0.01],
      [0.3, 0.45],
    ];
    const before = await renderLevels(page, windows);
    await page.click('#instruments .chip:text-is("FLUTE")');
    await page.locator('[data-key="carrier.attack"]').fill('15');
    const downloads = [];
    page.on('download', (d) => downloads.push(d));
    const compiled = page.evaluate(() => new Promise((done) => document.addEventListener('melodine-compiled', done, { once: true })));
    await page.click('#instrument-editor .save');
    await compiled;
    const after = await renderLevels(page, windows);
    // Attack 7 (about 40 ms to full level) against 15 (at once): the first
    // 10 ms differ; once both are at full level they sound alike.
    assert.ok(after[0] > 3 * before[0], `start ${before[0]} -> ${after[0]}`);
    assert.ok(Math.abs(after[1] / before[1] - 1) < 0.1, `held ${before[1]} -> ${after[1]}`);
    // The carrier's 0x60 (byte 36 + 5) goes from 72 to F2; nothing else moves.
    const expected = Buffer.from(FLUTE);
    expected[41] = 0xf2;
    await page.waitForFunction(() => true);
    while (downloads.length < 2) await new Promise((r) => setTimeout(r, 50));
    const byName = Object.fromEntries(downloads.map((d) => [d.suggestedFilename(), d]));
    assert.deepEqual(Object.keys(byName).sort(), ['FLUTE.TMB', 'FLUTE.txt']);
    assert.deepEqual(readFileSync(await byName['FLUTE.TMB'].path()), expected);
    const text = readFileSync(await byName['FLUTE.txt'].path(), 'utf8');
    assert.match(text, /^carrier\.attack = 15 /m);
    assert.match(text, /^name = "Flute"$/m);
    // Kept with the draft: the instrument list marks it as the user's, and
    // a reload brings it back.
    assert.equal(await page.getAttribute('#instruments .chip:text-is("FLUTE")', 'class'), 'chip dropped');
    await page.evaluate(() => window.melodine.keepDraft());
    await page.reload();
    await page.waitForFunction(() => document.body.classList.contains('ready') && window.melodine);
    assert.equal(await page.getAttribute('#instruments .chip:text-is("FLUTE")', 'class'), 'chip dropped');
    await page.click('#instruments .chip:text-is("FLUTE")');
    await page.waitForSelector('#instrument-editor:not([hidden])');
    assert.deepEqual((await editorState(page)).bytes, [...expected]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the computer keyboard and a MIDI keyboard play notes, velocity honoured', async () => {
    const { page, context, errors } = await open({ width: 1280, height: 800 });
    await page.click('#instruments .chip:text-is("ORGAN")');
    await page.waitForSelector('#instrument-editor:not([hidden])');
    await page.waitForFunction(() => window.melodine.instrumentEditor().midi === 'MIDI: 1 input');
    await waitForSilence(page);
    // Z is the octave's C (middle C at first); Q an octave up.
    await page.keyboard.down('z');
    await waitForSound(page);
    assert.deepEqual((await editorState(page)).held, [60]);
    await page.keyboard.down('q');
    assert.deepEqual((await editorState(page)).held.sort(), [60, 72]);
    await page.keyboard.up('z');
    await page.keyboard.up('q');
    assert.deepEqual((await editorState(page)).held, []);
    await waitForSilence(page);
    // The octave switch: '-' takes Z down to C3.
    await page.keyboard.press('Minus');
    await page.keyboard.down('z');
    assert.deepEqual((await editorState(page)).held, [48]);
    await page.keyboard.up('z');
    await waitForSilence(page);

    const peak = async (velocity) => {
      await page.evaluate((v) => window.fakeMidi.send([0x90, 64, v]), velocity);
      await waitForSound(page).catch(() => {});
      let max = 0;
      for (let i = 0; i < 20; ++i) {
        max = Math.max(max, await page.evaluate(() => window.melodine.state().level));
        await new Promise((r) => setTimeout(r, 10));
      }
      const s = await editorState(page);
      await page.evaluate(() => window.fakeMidi.send([0x80, 64, 0]));
      await waitForSilence(page);
      return { max, s };
    };
    const loud = await peak(127);
    assert.deepEqual(loud.s.lastNote, { note: 64, velocity: 127 });
    assert.ok(loud.max > 0.01, `level ${loud.max}`);
    // Velocity 40 is 40 log10(127/40) = 20 dB down on the carrier.
    const soft = await peak(40);
    assert.deepEqual(soft.s.lastNote, { note: 64, velocity: 40 });
    assert.ok(soft.max < loud.max / 4, `velocity 40: ${soft.max} against ${loud.max}`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('while the score plays, a change is heard from the next note on, and Close takes it back', async () => {
    const { page, context, errors } = await open({ width: 1280, height: 800 });
    await typeScore(page, `M1|[INS=FLUTE,VEL=127]${'1 0 1 0|'.repeat(16)}\n`);
    await page.evaluate(() => window.melodine.play());
    await waitForSound(page);
    await page.click('#instruments .chip:text-is("FLUTE")');
    // The carrier at its quietest (63 steps of 0.75 dB down): the next
    // notes are 47 dB down, under the level of silence here.
    await page.locator('[data-key="carrier.total_level"]').fill('63');
    // A note starts every second: 1.2 s under the level of silence hold one.
    assert.ok(await quietFor(page, 1200, 8000), 'the next notes are quiet');
    // Unsaved, it goes back to the score's flute when the editor closes.
    await page.click('#instrument-editor .close');
    await waitForSound(page);
    await page.evaluate(() => window.melodine.stop());
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('screenshots at a desktop and a phone size', async () => {
    mkdirSync(shots, { recursive: true });
    for (const [name, viewport] of [
      ['instrument-desktop', { width: 1280, height: 800 }],
      ['instrument-phone', { width: 390, height: 844 }],
    ]) {
      const { page, context, errors } = await open(viewport);
      await page.click('#instruments .chip:text-is("PIANO")');
      await page.waitForSelector('#instrument-editor:not([hidden])');
      await page.screenshot({ path: join(shots, `${name}.png`) });
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});
