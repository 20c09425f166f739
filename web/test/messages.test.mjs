// Every failure said in words: a WAV too long to make, a download
// cancelled, instrument files that cannot be instruments, a file of another
// kind, a broken share link.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { openPage, root, setScore, sharedBrowser } from './harness.mjs';

let main;
const env = sharedBrowser(async () => {
  main = await openPage(env.browser, env.url);
});

const problems = (page) => page.locator('#problems li').allTextContents();

// `bars` bars of one whole note each, a bar a line, at a quarter a second.
const longScore = (bars) => `.TEMPO 60\nM1|[INS=PIANO]1---|\n${'M1|1---|\n'.repeat(bars - 1)}`;

describe('every failure said in words', () => {
  test('a four-hour WAV is refused with its size and the reason, and nothing stops', async () => {
    const { page, errors } = main;
    // 3,600 bars of 4 beats at 60 a minute: 1,382,400 ticks at 96 a second, each
    // lasting the timer's 12,428 counts of 1,193,180 a second: 14,398.89 s, shown
    // rounded as 3 h 59 min; × 49,716 frames × 4 bytes + 44 = 2,863,420,843 bytes.
    // The page's limit, 500 MB, is 500,000,000 / 198,864 = 2,514 s of sound.
    await setScore(page, longScore(3600));
    await page.click('#download-wav');
    assert.deepEqual(await problems(page), [
      'No WAV made: 3 h 59 min of sound makes a 2,863 MB file, and the page makes WAVs up to 500 MB ' +
        "(41 min 54 s) in the browser's memory. Use melo render, or orkplay -o, for longer music.",
    ]);
    // The page goes on: the score still plays and compiles.
    assert.ok((await page.evaluate(() => window.melodine.state())).hasModule);
    assert.deepEqual(errors, []);
  });

  test('a long WAV shows its progress and can be cancelled', async () => {
    const { page } = main;
    await setScore(page, longScore(150)); // ten minutes
    let downloaded = false;
    page.once('download', () => (downloaded = true));
    await page.click('#download-wav');
    await page.waitForSelector('#job', { state: 'visible' });
    assert.match(await page.textContent('#job-text'), /Making untitled\.wav/);
    await page.click('#job-cancel');
    await page.waitForSelector('#job', { state: 'hidden' });
    assert.deepEqual(await problems(page), ['untitled.wav was not made: cancelled.']);
    assert.equal(downloaded, false);
  });

  test('instrument files are checked when given and refused with the reason', async () => {
    const { page } = main;
    const flute = readFileSync(join(root, 'examples', 'instruments', 'FLUTE.TMB'));
    const wave = Buffer.from(flute);
    wave[36 + 9] = 6; // the carrier's waveform
    const feedback = Buffer.from(flute);
    feedback[36 + 10] = 0x3c;
    await page.setInputFiles('#open-file', [
      { name: 'BOGUS.TMB', mimeType: 'application/octet-stream', buffer: Buffer.from('12345') },
      { name: 'WAVE.TMB', mimeType: 'application/octet-stream', buffer: wave },
      { name: 'FEED.TMB', mimeType: 'application/octet-stream', buffer: feedback },
      { name: 'picture.png', mimeType: 'image/png', buffer: Buffer.from([0x89, 0x50, 0x4e, 0x47]) },
    ]);
    await page.waitForFunction(() => document.querySelectorAll('#problems li').length === 4);
    assert.deepEqual(await problems(page), [
      'Not added: BOGUS.TMB is 5 bytes long; an instrument file holds 52: a 36-byte header, then the 16-byte register set.',
      "Not added: WAVE.TMB: the carrier's waveform is 6 (byte 45); the chip has waveforms 0 to 3.",
      'Not added: FEED.TMB: the feedback and connection byte is 0x3C (byte 46); only its low four bits are the chip’s.',
      'picture.png was not opened: the page opens .FTM scores and takes .TMB instruments, and this is neither.',
    ]);
    assert.equal(await page.locator('#instruments li.dropped').count(), 0);
    // The compiler never heard of them: BOGUS is still a file it cannot open.
    await setScore(page, '.TMBPATH instruments\nM1|[INS=BOGUS]1 2 3 4|\n');
    assert.match(await page.locator('#diagnostics li.error').textContent(), /BOGUS\.TMB : open file failed/);
  });

  test('a hint stands beside the diagnostics with its fix, and the fix mends the score', async () => {
    const { page } = main;
    // The last 1 2 3 4 has no bar line after it: its last note gets no length.
    const score = 'M1|[INS=FLUTE]1 2 3 4|1 2 3 4\n';
    await setScore(page, score);
    const hint = page.locator('#diagnostics li.hint');
    assert.equal(await hint.count(), 1);
    assert.match(await hint.locator('.text').textContent(), /last note of M1 is not played/);
    assert.equal(await hint.locator('.where').textContent(), 'line 1:29');
    await Promise.all([
      page.evaluate(() => new Promise((ok) => document.addEventListener('melodine-compiled', ok, { once: true }))),
      hint.locator('button.fix').click(),
    ]);
    assert.equal((await page.evaluate(() => window.melodine.state())).score, 'M1|[INS=FLUTE]1 2 3 4|1 2 3 4|\n');
    assert.equal(await page.locator('#diagnostics li.hint').count(), 0);
  });

  test('a piece too long for a roll says so instead of drawing one', async () => {
    const { page } = main;
    // 25,001 bars of four quarters: 100,004 notes, four past the page's limit.
    await setScore(page, `M1|[INS=PIANO]1 2 3 4|\n${'M1|1 2 3 4|\n'.repeat(25000)}`);
    assert.equal(
      await page.textContent('#roll-caption'),
      'No piano roll for 100,004 notes: the page draws up to 100,000; melo roll draws any length.',
    );
    assert.equal(await page.locator('#roll > *').count(), 0);
    assert.ok((await page.evaluate(() => window.melodine.state())).hasModule, 'the music is still there to play');
    // A short piece again, and the roll is back.
    await setScore(page, `M1|[INS=PIANO]1 2 3 4|\n${'M1|1 2 3 4|\n'.repeat(10)}`);
    await page.waitForSelector('#roll svg');
    assert.match(await page.textContent('#roll-caption'), /channel 1/);
  });

  test('a broken share link says so and opens nothing in its place', async () => {
    for (const hash of ['#score=!!!&name=x.ftm', '#score=AAAA&name=x.ftm']) {
      const { page, context } = await openPage(env.browser, `${env.url}${hash}`);
      const state = await page.evaluate(() => window.melodine.state());
      assert.equal(state.score, '', hash);
      assert.equal(state.name, 'untitled.ftm');
      const said = await problems(page);
      assert.equal(said.length, 1);
      assert.match(said[0], /^The shared link is broken \(.+\); nothing was opened from it\.$/);
      await context.close();
    }
  });
});
