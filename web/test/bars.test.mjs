// The page agrees with the core: every bar of the hand-worked table
// (tests/data/bar_starts.json) starts, when played from the cursor, at the
// tick the table gives; and the same faulty scores give the same
// diagnostics and hints, at the same line, column, voice and bar, as
// `melo check --json`, also after a line longer than one read of the
// compiler; a message takes the cursor to that place.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { openPage, root, setScore, sharedBrowser } from './harness.mjs';

const table = JSON.parse(readFileSync(join(root, 'tests', 'data', 'bar_starts.json'), 'utf8'));

let main;
const env = sharedBrowser(async () => {
  main = await openPage(env.browser, env.url);
});

// melo check --json on the score, as a user runs it.
function meloCheck(score) {
  const build = process.env.MELODINE_NATIVE_BUILD ?? join(root, 'build');
  const dir = mkdtempSync(join(tmpdir(), 'melodine-check-'));
  try {
    writeFileSync(join(dir, 's.ftm'), score);
    let out;
    try {
      out = execFileSync(join(build, 'src', 'melo', 'melo'), ['check', '--json', 's.ftm'], { cwd: dir });
    } catch (e) {
      if (e.status !== 1) throw e; // 1: the score has errors
      out = e.stdout;
    }
    return JSON.parse(out).files[0].diagnostics;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const cutLine = () => `M1|${'1 '.repeat(78)}1 1|\n`;

describe('bars and hints as the core has them', () => {
  test("the page's seconds are the module's: a tick lasts the timer's divisor, not 1/96 s", async () => {
    const { page } = main;
    // 7,200 whole notes at .TEMPO 120, then one more: bar 7201 starts at
    // 7200 x 1920 units = 1,382,400 ticks (units x 96 / (120 x 8)). The
    // timer counts 1,193,180 a second and ticks every floor(1193180 / 96) =
    // 12428 counts: the bar sounds at 1382400 x 12428 / 1193180 = 14398.89 s
    // (at 1/96 s a tick it would be 14400.00).
    const score = `.TEMPO 120\nM1|[INS=PIANO]1---|\n${'M1|1---|\n'.repeat(7199)}M1|5---|\n`;
    await setScore(page, score);
    const at = await page.evaluate(async () => {
      const view = window.melodine.view;
      view.dispatch({ selection: { anchor: view.state.doc.line(7202).from + 4 } });
      await window.melodine.playFromCursor();
      const s = window.melodine.state();
      return { tick: s.fromTick, seconds: s.seconds };
    });
    assert.equal(at.tick, 1382400);
    assert.ok(Math.abs(at.seconds - 14398.89) < 0.2, `${at.seconds} s`);
    // On the roll, that bar's cursor stands 1.11 s before the 14400 s mark:
    // 1.11 / 60 of the way from the 14340 s mark back from it.
    const gap = await page.evaluate(async () => {
      const scroller = document.getElementById('roll-scroller');
      scroller.scrollLeft = scroller.scrollWidth;
      scroller.dispatchEvent(new Event('scroll'));
      const mark = (t) => [...document.querySelectorAll('#roll svg text')].find((e) => e.textContent === `${t}s`);
      for (let i = 0; i < 100 && !(mark(14340) && mark(14400)); ++i) await new Promise((ok) => setTimeout(ok, 50));
      const centre = (e) => {
        const r = e.getBoundingClientRect();
        return r.left + r.width / 2;
      };
      const cursor = document.getElementById('roll-cursor').getBoundingClientRect();
      const seconds = window.melodine.state().seconds;
      window.melodine.stop();
      return {
        minute: centre(mark(14400)) - centre(mark(14340)),
        before: centre(mark(14400)) - cursor.left,
        seconds,
      };
    });
    assert.ok(gap.minute > 40, `60 s are ${gap.minute} px`);
    // What played meanwhile moves the cursor on from 14398.89 s.
    const expected = (gap.minute * (14400 - 14398.89 - (gap.seconds - at.seconds))) / 60;
    assert.ok(Math.abs(gap.before - expected) < 0.3, `${gap.before} px of ${gap.minute}, not ${expected}`);
    // The hover on that note says the same second: 239:58.89.
    const said = await page.evaluate(() => {
      const m = window.melodine;
      return m.describeNoteAt(7202, 4);
    });
    assert.match(said, /at 239:58\.89 /);
  });

  for (const piece of table.pieces) {
    test(`${piece.name}: playing from a bar's first note starts at its tick`, async () => {
      const { page } = main;
      await setScore(page, piece.score);
      const grid = (await page.evaluate((t) => window.melodine.compile(t), piece.score)).grid;
      for (const bar of piece.bars) {
        // [number, start, length, nominal, beats, unit, tick, seconds]
        const row = grid.find((g) => g[0] === bar.bar);
        assert.equal(row[1], bar.units, `bar ${bar.bar}`);
        assert.equal(row[6], bar.tick, `bar ${bar.bar}`);
        assert.ok(Math.abs(row[7] - (bar.tick * 12428) / 1193180) < 1e-5, `bar ${bar.bar}: ${row[7]} s`);
        const from = await page.evaluate(async ([line, column]) => {
          const view = window.melodine.view;
          view.dispatch({ selection: { anchor: view.state.doc.line(line).from + column - 1 } });
          await window.melodine.playFromCursor();
          const tick = window.melodine.state().fromTick;
          window.melodine.stop();
          return tick;
        }, bar.line);
        assert.equal(from, bar.tick, `bar ${bar.bar}`);
      }
      // The roll's bar labels stand where the bars begin: from bar 1 (tick
      // 0), the first bar of the table is as far, against the last, as its
      // tick is against the last's, whatever the scale.
      const [first, last] = [piece.bars[0], piece.bars[piece.bars.length - 1]];
      const x = await page.waitForFunction(
        (numbers) => {
          const labels = [...document.querySelectorAll('#roll svg g[font-size="9"] text')];
          const at = (n) => labels.find((t) => t.textContent === String(n))?.getAttribute('x');
          const xs = numbers.map(at);
          return xs.every((v) => v != null) && xs.map(Number);
        },
        [1, first.bar, last.bar],
      );
      const [x1, xFirst, xLast] = await x.jsonValue();
      assert.ok(Math.abs((xFirst - x1) / (xLast - x1) - first.tick / last.tick) < 0.002, `${[x1, xFirst, xLast]}`);
    });
  }

  const faulty = [
    `${cutLine()}M1|1 2 3|5 6 7 1\n.TEMPO 90\n`,
    '.TITLE üü\n.KEY Bb\nM1|🎵 1 2 3|[1=Am]1 2 3 4|\nM2 5 6|\n',
    'M1|%1|2---|3---|\nM2|1---|2---|\nM3 1 2|1 2 3 4|\n',
  ];
  for (const [i, score] of faulty.entries()) {
    test(`faulty score ${i + 1}: the same places as melo check`, async () => {
      const { page } = main;
      const want = meloCheck(score).map((d) => [d.line, d.column, d.voice, d.bar, d.message]);
      const r = await page.evaluate((t) => window.melodine.compile(t), score);
      const voice = (v) => (v == null ? null : `M${v + 1}`);
      const got = [
        ...r.diagnostics.map((d) => [d.line, d.column, voice(d.voice), d.bar, d.voiceMessage]),
        ...r.hints.map((h) => [h.line, h.column, voice(h.voice), h.bar, h.text]),
      ];
      assert.deepEqual(got, want);
      // The messages pane lists them all; the last takes the cursor to its
      // place, a character column in the editor's line.
      await setScore(page, score);
      const items = page.locator('#diagnostics li');
      assert.equal(await items.count(), want.length);
      await items.nth(want.length - 1).locator('button').first().click();
      const [line, column] = want[want.length - 1];
      const at = await page.evaluate(() => {
        const state = window.melodine.view.state;
        const head = state.selection.main.head;
        const l = state.doc.lineAt(head);
        return [l.number, [...l.text.slice(0, head - l.from)].length + 1];
      });
      assert.deepEqual(at, [line, column ?? 1]);
    });
  }
});
