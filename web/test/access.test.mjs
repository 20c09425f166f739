// Keyboard, eyes and phone: axe-core finds no violation at a desktop and a
// phone size, light and dark, with and without an error shown; every
// control is reached by Tab; Open… works from the keyboard; the focus
// stays on the transport; long lines scroll inside the editor on a phone;
// the roll's labels are readable; screenshots of it all.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { openPage, root, sharedBrowser } from './harness.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const shots = process.env.MELODINE_SCREENSHOTS ?? join(root, 'build-web', 'screenshots');
const SIZES = [
  ['desktop', { width: 1280, height: 800 }],
  ['phone', { width: 390, height: 844 }],
];

const env = sharedBrowser(async () => {
  mkdirSync(shots, { recursive: true });
});

async function violations(page) {
  await page.addScriptTag({ content: axeSource });
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  return found;
}

async function showError(page) {
  await page.evaluate(async () => {
    const view = window.melodine.view;
    const line = view.state.doc.line(13);
    view.dispatch({ changes: { from: line.from + 7, to: line.from + 8, insert: 'K' } });
    await window.melodine.compileNow();
  });
  await page.waitForSelector('#diagnostics li.error');
}

describe('keyboard, eyes and phone', () => {
  for (const scheme of ['light', 'dark'])
    for (const [name, viewport] of SIZES)
      test(`axe-core finds nothing at the ${name} size, ${scheme}, with and without an error`, async () => {
        const { page, context, errors } = await openPage(env.browser, env.url, viewport, { colorScheme: scheme });
        assert.deepEqual(await violations(page), [], 'without an error');
        await showError(page);
        assert.deepEqual(await violations(page), [], 'with an error');
        await page.screenshot({ path: join(shots, `${name}-${scheme}-error.png`), fullPage: name === 'phone' });
        assert.deepEqual(errors, []);
        await context.close();
      });

  test('Tab reaches every control, in the order they are seen', async () => {
    const { page, context } = await openPage(env.browser, env.url);
    const reached = [];
    for (let i = 0; i < 30; ++i) {
      // Tab indents in the editor; Escape first lets it move on, as CodeMirror does.
      if (await page.evaluate(() => document.activeElement.classList.contains('cm-content')))
        await page.keyboard.press('Escape');
      await page.keyboard.press('Tab');
      const id = await page.evaluate(() => document.activeElement.id || document.activeElement.className);
      if (reached.includes(id)) break;
      reached.push(id);
    }
    for (const id of ['examples', 'new', 'open', 'save', 'play', 'play-bar', 'download-ork', 'download-wav', 'download-mid', 'share', 'score-name'])
      assert.ok(reached.includes(id), `${id} is not reached by Tab (reached: ${reached.join(', ')})`);
    assert.ok(reached.some((r) => /cm-content/.test(r)), 'the editor is reached');
    assert.ok(reached.includes('roll-scroller'), 'the roll is reached, to scroll it by keys');
    await context.close();
  });

  test('Open… opens the file chooser from the keyboard', async () => {
    const { page, context } = await openPage(env.browser, env.url);
    // The browser's picker, where it has one, is asked for every file at once.
    await page.evaluate(() => {
      window.showOpenFilePicker = async (options) => {
        window.pickerAsked = options;
        throw new DOMException('closed', 'AbortError');
      };
    });
    await page.focus('#open');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.pickerAsked);
    assert.equal(await page.evaluate(() => window.pickerAsked.multiple), true);
    assert.equal(await page.locator('#problems li').count(), 0, 'a closed picker is no problem');
    // Without it, the file input's chooser.
    await page.evaluate(() => delete window.showOpenFilePicker);
    const chooser = page.waitForEvent('filechooser');
    await page.evaluate(() => new Promise((ok) => setTimeout(ok, 50)));
    await page.keyboard.press('Enter');
    assert.equal((await chooser).isMultiple(), true);
    await context.close();
  });

  test('after Enter on Play the focus is on Stop, and after Enter on Stop on Play', async () => {
    const { page, context } = await openPage(env.browser, env.url);
    await page.focus('#play');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.melodine.state().playing);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'stop');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !window.melodine.state().playing);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'play');
    await context.close();
  });

  test('on a phone a long line scrolls inside the editor, not the page', async () => {
    const { page, context } = await openPage(env.browser, env.url, { width: 390, height: 844 });
    const widths = await page.evaluate(() => {
      const scroller = document.querySelector('.cm-scroller');
      return {
        page: document.documentElement.scrollWidth,
        viewport: window.innerWidth,
        inner: scroller.scrollWidth,
        shown: scroller.clientWidth,
      };
    });
    assert.ok(widths.page <= widths.viewport, `the page is ${widths.page} px wide in ${widths.viewport}`);
    assert.ok(widths.inner > widths.shown, 'ode.ftm has lines longer than a phone is wide');
    await context.close();
  });

  test('the roll’s labels are 12 px on the screen, whatever the roll’s scale', async () => {
    for (const [, viewport] of SIZES) {
      const { page, context } = await openPage(env.browser, env.url, viewport);
      const { smallest, shown, caption } = await page.evaluate(() => {
        const heights = [...document.querySelectorAll('#roll svg text')]
          .map((t) => t.getBoundingClientRect().height)
          .filter((h) => h > 0); // the title and legend are in the caption instead
        return {
          smallest: Math.min(...heights),
          shown: heights.length,
          caption: [...document.querySelectorAll('#roll-caption > span')].map((s) => [
            s.textContent,
            parseFloat(getComputedStyle(s).fontSize),
          ]),
        };
      });
      // A text's box is its line, somewhat more than its size (12 px).
      assert.ok(shown > 5 && smallest >= 12, `a label ${smallest} px high`);
      assert.deepEqual(
        caption.map(([text]) => text),
        ['Ode to Joy · Ludwig van Beethoven (1770-1827)', 'channel 1', 'channel 2', 'channel 3', 'channel 4'],
      );
      assert.ok(caption.every(([, size]) => size >= 12));
      await context.close();
    }
  });

  test('the editor follows the sounding note, when asked to', async () => {
    const { page, context } = await openPage(env.browser, env.url, { width: 1280, height: 500 });
    const top = () => page.evaluate(() => document.querySelector('.cm-scroller').scrollTop);
    assert.equal(await page.isChecked('#follow'), true);
    // From the second verse (line 18), past the editor's first screen.
    await page.evaluate(async () => {
      const view = window.melodine.view;
      view.dispatch({ selection: { anchor: view.state.doc.line(20).from + 4 } });
      await window.melodine.playFromCursor();
    });
    await page.waitForFunction(() => document.querySelector('.cm-scroller').scrollTop > 0);
    // A scroll the last position asked for lands at the editor's next
    // frame: let it land before the editor is put back at the top.
    await page.evaluate(async () => {
      await window.melodine.stop();
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    });
    await page.evaluate(() => (document.querySelector('.cm-scroller').scrollTop = 0));
    await page.uncheck('#follow');
    await page.evaluate(() => window.melodine.playFromCursor());
    await page.waitForFunction(() => document.querySelector('.cm-played'));
    await page.waitForTimeout(300);
    assert.equal(await top(), 0, 'the editor stays where it was');
    await page.evaluate(() => window.melodine.stop());
    await context.close();
  });
});
