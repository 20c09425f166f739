// The playground in a real browser: loading, diagnostics on the right line,
// modules, downloads and sound equal to the native programs', playback,
// sharing, and screenshots of the page at a desktop and a phone size.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { nativeOutputs, openPage, root, sharedBrowser, typeScore } from './harness.mjs';

const RATE = 49716;
const SOUND_SECONDS = 6;
// The examples written for the built-in instruments (sailor.ftm needs the
// General MIDI set, which is made in a build tree, so the page leaves it out).
const BUNDLED = ['grace.ftm', 'jacques.ftm', 'ode.ftm', 'peddlers.ftm', 'scarboro.ftm'];
const shots = process.env.MELODINE_SCREENSHOTS ?? join(root, 'build-web', 'screenshots');

let native;
let main; // the page most tests share
const env = sharedBrowser(async () => {
  native = nativeOutputs(BUNDLED, ['ode.ftm', 'scarboro.ftm']);
  main = await openPage(env.browser, env.url);
});

// SHA-256 of the first `frames` frames as 16-bit interleaved samples, the
// layout of a WAV file's data.
function wavDigest(wav, frames) {
  return createHash('sha256').update(wav.subarray(44, 44 + frames * 4)).digest('hex');
}

// The same digest in the page for float planes (each sample s / 32768).
const pageDigest = `async (left, right) => {
  const bytes = new DataView(new ArrayBuffer(left.length * 4));
  for (let i = 0; i < left.length; ++i) {
    bytes.setInt16(4 * i, Math.round(left[i] * 32768), true);
    bytes.setInt16(4 * i + 2, Math.round(right[i] * 32768), true);
  }
  const hash = await crypto.subtle.digest('SHA-256', bytes.buffer);
  return [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, '0')).join('');
}`;

// The 1-based editor lines that carry an error underline.
async function errorLines(page) {
  return page.evaluate(() => {
    const lines = [...document.querySelectorAll('.cm-content .cm-line')];
    return lines
      .map((l, i) => (l.querySelector('.cm-lintRange-error') ? i + 1 : 0))
      .filter((n) => n > 0);
  });
}

describe('the playground page', () => {
  test('opens on ode.ftm, compiled, without console errors', async () => {
    const state = await main.page.evaluate(() => window.melodine.state());
    assert.equal(state.name, 'ode.ftm');
    assert.equal(state.score, native['ode.ftm'].score);
    assert.equal(state.errors, 0);
    assert.ok(state.hasModule);
    assert.ok(await main.page.locator('#roll svg rect').count() > 100, 'the piano roll is drawn');
    assert.deepEqual(main.errors, []);
  });

  test('an unknown character is marked on its line, and the mark goes once it is fixed', async () => {
    const page = main.page;
    const bad = '.TITLE Test\n\nM1|1 2 3 4|\nM1|1 2 K 4|\n';
    await typeScore(page, bad);
    assert.deepEqual(await errorLines(page), [4]);
    const item = page.locator('#diagnostics li.error');
    assert.equal(await item.count(), 1);
    assert.match(await item.textContent(), /line 4:8.*error 6110: 'K' : unknown character/);
    // The list takes the cursor to the character.
    await item.locator('button').click();
    const head = await page.evaluate(() => window.melodine.view.state.selection.main.head);
    assert.equal(head, bad.indexOf('K'));

    await typeScore(page, bad.replace('K', '5'));
    assert.deepEqual(await errorLines(page), []);
    assert.equal(await page.locator('#diagnostics li').count(), 0);
    assert.ok((await page.evaluate(() => window.melodine.state())).hasModule);
  });

  test('compile() makes the native compiler’s module for every bundled example', async () => {
    const names = await main.page.evaluate(() => window.melodine.examples);
    assert.deepEqual([...names].sort(), BUNDLED);
    for (const name of names) {
      const made = await main.page.evaluate(
        async ({ text, name }) => {
          const r = await window.melodine.compile(text, name);
          return { module: r.module && [...r.module], errors: r.diagnostics.filter((d) => d.severity === 'error') };
        },
        { text: native[name].score, name },
      );
      assert.deepEqual(made.errors, [], name);
      assert.ok(Buffer.from(made.module).equals(native[name].module), `${name}: the module differs`);
    }
  });

  test('compile() reports diagnostics as records and the notes with their places', async () => {
    const r = await main.page.evaluate(() =>
      window.melodine.compile('.TITLE T\nM1|1 2 3 4|\nM1|1 2 3 K|\n', 'T.FTM'),
    );
    assert.equal(r.module, null);
    // The K is skipped, so the bar also holds only three quarters. The
    // compiler counts bars within the line; the page within the voice.
    assert.deepEqual(
      r.diagnostics.map(({ number, severity, line, bar, column }) => ({ number, severity, line, bar, column })),
      [
        { number: 6110, severity: 'error', line: 3, bar: 2, column: 10 },
        { number: 6107, severity: 'warning', line: 3, bar: 2, column: 11 },
      ],
    );
    assert.equal(r.diagnostics[0].text, "T.FTM(3): error 6110: 'K' : unknown character (bar 1).");
    assert.equal(r.diagnostics[0].shown, "T.FTM(3): error 6110: 'K' : unknown character (bar 2 of M1).");
    const ok = await main.page.evaluate(() => window.melodine.compile('M1|1 2 3 4|\n', 'T.FTM'));
    assert.deepEqual(
      ok.notes.map((n) => [n.line, n.column, n.start, n.length]),
      [
        [1, 4, 0, 480],
        [1, 6, 480, 480],
        [1, 8, 960, 480],
        [1, 10, 1440, 480],
      ],
    );
  });

  test('the downloads equal melodine’s module, ork2mid’s MIDI and orkplay -o’s WAV', async () => {
    const page = main.page;
    for (const name of ['ode.ftm', 'scarboro.ftm']) {
      await page.selectOption('#examples', name);
      await page.waitForFunction((n) => window.melodine.state().name === n && window.melodine.state().hasModule, name);
      const base = name.replace('.ftm', '');
      for (const [button, file, expected] of [
        ['#download-ork', `${base}.ork`, native[name].module],
        ['#download-mid', `${base}.mid`, native[name].midi],
        ['#download-wav', `${base}.wav`, native[name].wav],
      ]) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
        assert.equal(download.suggestedFilename(), file);
        const bytes = readFileSync(await download.path());
        assert.ok(bytes.equals(expected), `${file} differs from the native program's`);
      }
    }
  });

  test('the piano roll is the picture orkdump --roll draws', async () => {
    for (const name of ['ode.ftm', 'scarboro.ftm']) {
      const svg = await main.page.evaluate(
        (module) => window.melodine.rollSvg(new Uint8Array(module), 'x'),
        [...native[name].module],
      );
      assert.equal(svg, native[name].roll, name);
    }
  });

  test('the worklet resamples where the context runs at another rate', async () => {
    // The same two seconds at the chip's rate and at 48 kHz: as loud, and as long.
    const levels = await main.page.evaluate(async (module) => {
      const rms = (xs) => Math.sqrt(xs.reduce((a, x) => a + x * x, 0) / xs.length);
      const out = [];
      for (const rate of [49716, 48000]) {
        const context = new OfflineAudioContext(2, 2 * rate, rate);
        await context.audioWorklet.addModule('worklet.js');
        const node = new AudioWorkletNode(context, 'melodine-player', {
          numberOfInputs: 0,
          outputChannelCount: [2],
          processorOptions: { wasm: window.melodine.wasmModule, module: new Uint8Array(module), fromTick: 0 },
        });
        node.connect(context.destination);
        const buffer = await context.startRendering();
        out.push(rms(buffer.getChannelData(0).subarray(rate, 2 * rate)));
      }
      return out;
    }, [...native['jacques.ftm'].module]);
    assert.ok(levels[0] > 0.01, 'sound at the chip rate');
    assert.ok(Math.abs(levels[1] / levels[0] - 1) < 0.05, `levels ${levels}`);
  });

  test('the worklet in an OfflineAudioContext plays what render() and orkplay -o give', async () => {
    const frames = SOUND_SECONDS * RATE;
    const module = [...native['ode.ftm'].module];
    const digests = await main.page.evaluate(
      async ({ module, seconds, rate, digestSource }) => {
        const digest = eval(digestSource);
        const bytes = new Uint8Array(module);
        const context = new OfflineAudioContext(2, seconds * rate, rate);
        await context.audioWorklet.addModule('worklet.js');
        const node = new AudioWorkletNode(context, 'melodine-player', {
          numberOfInputs: 0,
          outputChannelCount: [2],
          processorOptions: { wasm: window.melodine.wasmModule, module: bytes, fromTick: 0 },
        });
        node.connect(context.destination);
        const buffer = await context.startRendering();
        const [left, right] = await window.melodine.render(bytes, seconds);
        return {
          worklet: await digest(buffer.getChannelData(0), buffer.getChannelData(1)),
          render: await digest(left, right),
          renderLength: left.length,
        };
      },
      { module, seconds: SOUND_SECONDS, rate: RATE, digestSource: pageDigest },
    );
    assert.equal(digests.renderLength, frames);
    const expected = wavDigest(native['ode.ftm'].wav, frames);
    assert.equal(digests.render, expected, 'render() differs from orkplay -o');
    assert.equal(digests.worklet, expected, 'the worklet differs from orkplay -o');
  });

  test('Play starts the sound and Stop silences it', async () => {
    const page = main.page;
    await page.selectOption('#examples', 'ode.ftm');
    await page.waitForFunction(() => window.melodine.state().name === 'ode.ftm');
    await page.click('#play');
    await page.waitForFunction(() => window.melodine.state().level > 0.01, null, { timeout: 5000 });
    const playing = await page.evaluate(() => window.melodine.state());
    assert.equal(playing.playing, true);
    assert.equal(playing.sampleRate, RATE);
    // The note being played is marked in the editor, and the roll's cursor shows.
    await page.waitForFunction(() => document.querySelector('.cm-played'));
    assert.ok(await page.locator('#roll-cursor').isVisible());
    await page.waitForTimeout(1500);
    mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: join(shots, 'desktop-playing.png') });
    await page.click('#stop');
    await page.waitForFunction(() => window.melodine.state().level === 0, null, { timeout: 2000 });
    assert.equal((await page.evaluate(() => window.melodine.state())).playing, false);
    assert.equal(await page.locator('.cm-played').count(), 0);
  });

  test('playing from the bar under the cursor starts there', async () => {
    const page = main.page;
    // Line 13 of ode.ftm: M1|3 3 4 5|5 4 3 2|1 1 2 3|...; the cursor in its third bar.
    const seconds = await page.evaluate(async () => {
      const view = window.melodine.view;
      const line = view.state.doc.line(13);
      const at = line.from + line.text.indexOf('|', line.text.indexOf('|', 3) + 1) + 2;
      view.dispatch({ selection: { anchor: at } });
      await window.melodine.playFromCursor();
      await new Promise((ok) => setTimeout(ok, 100));
      const s = window.melodine.state().seconds;
      window.melodine.stop();
      return s;
    });
    // Two bars of rest, then two of the tune: sixteen quarters at 112 a minute.
    const barStart = (16 * 60) / 112;
    assert.ok(seconds >= barStart - 0.05 && seconds < barStart + 1, `started at ${seconds} s`);
  });

  test('an instrument file given to the page serves the scores that name it', async () => {
    const page = main.page;
    const score = '.TMBPATH instruments\nM1|[INS=WHISTLE]1 2 3 4|\n';
    await typeScore(page, score);
    assert.match(await page.locator('#diagnostics li.error').textContent(), /WHISTLE\.TMB : open file failed/);
    const flute = readFileSync(join(root, 'examples', 'instruments', 'FLUTE.TMB'));
    await page.evaluate(() => {
      window.compiled = new Promise((done) => document.addEventListener('melodine-compiled', done, { once: true }));
    });
    await page.setInputFiles('#open-file', { name: 'whistle.tmb', mimeType: 'application/octet-stream', buffer: flute });
    await page.evaluate(() => window.compiled);
    assert.equal(await page.locator('#diagnostics li').count(), 0);
    assert.equal(await page.locator('#instruments li.dropped').textContent(), 'WHISTLE');
    // The module holds the file's register set: as with FLUTE, from the same bytes.
    const modules = await page.evaluate(async (text) => {
      const m = window.melodine;
      const made = [await m.compile(text), await m.compile(text.replace('WHISTLE', 'FLUTE'))];
      return made.map((r) => [...r.module]);
    }, score);
    assert.deepEqual(modules[0], modules[1]);
  });

  test('a shared link opens the same score', async () => {
    const page = main.page;
    const score = '.TITLE Shared\n.TEMPO 90\nM1|[INS=PIANO]1 3 5 +1|_5 3 1 0|\n';
    await typeScore(page, score);
    await page.click('#share');
    await page.waitForFunction(() => location.hash.startsWith('#score='));
    const link = await page.evaluate(() => location.href);
    const other = await openPage(env.browser, link);
    const state = await other.page.evaluate(() => window.melodine.state());
    assert.equal(state.score, score);
    // The score replaced all of ode.ftm: a new score, not ode.ftm changed.
    assert.equal(state.name, 'untitled.ftm');
    assert.ok(state.hasModule);
    assert.deepEqual(other.errors, []);
    await other.context.close();
  });

  test('screenshots at a desktop and a phone size', async () => {
    mkdirSync(shots, { recursive: true });
    for (const [name, viewport] of [
      ['desktop', { width: 1280, height: 800 }],
      ['phone', { width: 390, height: 844 }],
    ]) {
      const { page, context, errors } = await openPage(env.browser, env.url, viewport);
      await typeScore(page, native['ode.ftm'].score.replace('M1|3 3 4 5|', 'M1|3 3 K 5|'));
      await page.screenshot({ path: join(shots, `${name}.png`), fullPage: name === 'phone' });
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});
