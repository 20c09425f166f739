// A long compile shows that it is compiling, with a Cancel that ends it: the
// engine's worker is ended and a fresh one takes the next edit, the page's
// score, instruments and roll kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { openPage, sharedBrowser } from './harness.mjs';

const env = sharedBrowser();

test('Cancel ends a long compile; the score stays, and the next edit compiles on a fresh worker', async () => {
  const opened = await openPage(env.browser, env.url);
  const { page } = opened;
  // ode.ftm's music over and over to 5 MB: seconds of compiling.
  const big = await page.evaluate(() => {
    const ode = window.melodine.state().score;
    const music = ode
      .split('\n')
      .filter((l) => /^M\d/.test(l) && !l.includes('['))
      .join('\n');
    let text = `${ode}\n`;
    while (text.length < 5e6) text += `${music}\n`;
    window.bigOpened = window.melodine.openScore(text, 'big.ftm');
    return text.length;
  });
  await page.waitForSelector('#compile-cancel:not([hidden])');
  assert.equal(await page.textContent('#status'), 'compiling…');
  await page.click('#compile-cancel');
  assert.equal(await page.evaluate(() => window.bigOpened), null);
  assert.equal(await page.textContent('#status'), 'compile cancelled');
  assert.equal(await page.isHidden('#compile-cancel'), true);
  assert.match(await page.textContent('#problems'), /compile was cancelled/);
  const kept = await page.evaluate(() => window.melodine.state());
  assert.equal(kept.name, 'big.ftm');
  assert.equal(kept.score.length, big);
  // The roll of the last score finished is there to scroll, made again.
  assert.ok((await page.evaluate(() => window.melodine.engine.stretch(0, 1e9))).length > 1000);
  // The next edit: compiled by the fresh worker, the bundled PIANO still known.
  await page.evaluate(() => {
    const m = window.melodine;
    m.view.dispatch({ changes: { from: 0, to: m.view.state.doc.length, insert: 'M1|[INS=PIANO]1 2 3 4|\n' } });
  });
  await page.waitForFunction(() => window.melodine.state().score.length < 100 && window.melodine.state().hasModule);
  await page.evaluate(() => window.melodine.compileNow());
  const after = await page.evaluate(() => window.melodine.state());
  assert.equal(after.errors, 0);
  assert.equal(after.hasModule, true);
  assert.equal(await page.textContent('#status').then((t) => /compil/.test(t)), false);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
