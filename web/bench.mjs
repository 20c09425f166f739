// The playground's figures in headless Chromium (a benchmark, not a test):
// an edit to its diagnostics and piano roll, 30 s of music rendered, and
// the size of what the page downloads, gzipped.
//   node bench.mjs        (after scripts/web.sh build)
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { openPage, root, startBrowser } from './test/harness.mjs';

const REPEATS = 15;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const { server, url, browser } = await startBrowser();
const { page } = await openPage(browser, url);
// The example picker's own path, for the evaluations below.
await page.evaluate(() => {
  window.openExample = (name) =>
    new Promise((done) => {
      document.addEventListener('melodine-compiled', done, { once: true });
      const select = document.querySelector('#examples');
      select.value = name;
      select.dispatchEvent(new Event('change'));
    });
});
const rows = [];

for (const name of await page.evaluate(() => window.melodine.examples)) {
  // One character typed at the end of the title, and taken away again: the
  // module changes, so everything is compiled in the worker and drawn
  // again, layout included.
  const times = await page.evaluate(
    async ({ name, repeats }) => {
      const m = window.melodine;
      await openExample(name);
      const out = [];
      for (let i = 0; i < repeats; ++i) {
        const t0 = performance.now();
        const doc = m.view.state.doc.toString();
        const end = doc.indexOf('\n', doc.indexOf('.TITLE'));
        m.view.dispatch({ changes: i % 2 ? { from: end - 1, to: end } : { from: end, insert: '!' } });
        await m.compileNow();
        void document.body.offsetHeight;
        out.push(performance.now() - t0);
      }
      return out;
    },
    { name, repeats: REPEATS },
  );
  rows.push([`edit → diagnostics + roll, ${name}`, `${median(times).toFixed(1)} ms`, '< 50 ms']);
}

for (const name of ['ode.ftm', 'peddlers.ftm']) {
  const times = await page.evaluate(
    async ({ name, repeats }) => {
      const m = window.melodine;
      await openExample(name);
      const module = (await m.compile(m.view.state.doc.toString(), name)).module;
      const out = [];
      for (let i = 0; i < repeats; ++i) {
        const t0 = performance.now();
        await m.render(module, 30);
        out.push(performance.now() - t0);
      }
      return out;
    },
    { name, repeats: 5 },
  );
  rows.push([`render 30 s, ${name}`, `${median(times).toFixed(0)} ms`, '< 200 ms']);
}

// A keystroke to its diagnostics and roll shown, as typed: the page's own
// path (no delay before compiling), paint included.
{
  const times = await page.evaluate(async (repeats) => {
    const m = window.melodine;
    await openExample('ode.ftm');
    const out = [];
    for (let i = 0; i < repeats; ++i) {
      const doc = m.view.state.doc.toString();
      const end = doc.indexOf('\n', doc.indexOf('.TITLE'));
      const shown = new Promise((ok) => document.addEventListener('melodine-compiled', ok, { once: true }));
      const t0 = performance.now();
      m.view.dispatch({
        changes: i % 2 ? { from: end - 1, to: end } : { from: end, insert: '!' },
        userEvent: 'input.type',
      });
      await shown;
      await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
      out.push(performance.now() - t0);
    }
    return out;
  }, REPEATS);
  rows.push(['keystroke → diagnostics + roll painted, ode.ftm', `${median(times).toFixed(1)} ms`, '< 100 ms']);
}

// Key → paint with a 5 MB score open: keys typed at a person's pace (one
// every 120 ms) into ode.ftm's music repeated to 5 MB, while the worker
// compiles each edit and the page shows what it finds. The 95th percentile.
// In a page of its own, so that what it leaves behind weighs on nothing else.
{
  console.error('bench: key → paint with a 5 MB score');
  const own = await openPage(browser, url);
  const ode = await own.page.evaluate(() => window.melodine.state().score);
  const music = ode
    .split('\n')
    .filter((l) => /^M\d/.test(l) && !l.includes('['))
    .join('\n');
  const header = ode.slice(0, ode.indexOf('\nM1|')) + '\n' + ode.split('\n').filter((l) => /^M\d+\|\[/.test(l)).join('\n');
  let big = `${header}\n`;
  while (big.length < 5e6) big += `${music}\n`;
  const figures = await own.page.evaluate(async ({ text, keys }) => {
    const m = window.melodine;
    const t0 = performance.now();
    await m.openScore(text, 'big.ftm');
    const opened = performance.now() - t0;
    const line = m.view.state.doc.line(20);
    m.view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
    const out = [];
    for (let i = 0; i < keys; ++i) {
      await new Promise((ok) => setTimeout(ok, 120));
      const at = m.view.state.selection.main.head;
      const k0 = performance.now();
      m.view.dispatch({
        changes: i % 2 ? { from: at - 1, to: at } : { from: at, insert: ' ' },
        userEvent: i % 2 ? 'delete.backward' : 'input.type',
      });
      await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
      out.push(performance.now() - k0);
    }
    const c0 = performance.now();
    await m.compileNow();
    return { out, opened, compile: performance.now() - c0, size: text.length };
  }, { text: big, keys: 60 });
  const sorted = [...figures.out].sort((a, b) => a - b);
  const p95 = sorted[Math.ceil(sorted.length * 0.95) - 1];
  rows.push([`key → paint, ${(figures.size / 1e6).toFixed(1)} MB score open, p95 of ${sorted.length}`, `${p95.toFixed(1)} ms`, '< 50 ms']);
  rows.push(['  the same, median', `${median(sorted).toFixed(1)} ms`, '']);
  rows.push(['  opening it (compile and roll, in the worker)', `${figures.opened.toFixed(0)} ms`, '']);
  rows.push(['  one compile of it in the worker, to shown', `${figures.compile.toFixed(0)} ms`, '']);
  await own.context.close();
}

console.error('bench: Stop → silence');
// Stop to silence at the output (the analyser holds the last 10 ms).
{
  const times = [];
  for (let i = 0; i < 5; ++i) {
    times.push(
      await page.evaluate(async () => {
        const m = window.melodine;
        await openExample('ode.ftm');
        await m.play();
        while (m.state().level < 0.01) await new Promise((ok) => setTimeout(ok, 10));
        await new Promise((ok) => setTimeout(ok, 500));
        const t0 = performance.now();
        m.stop();
        while (m.state().level > 0) await new Promise((ok) => setTimeout(ok, 1));
        return performance.now() - t0;
      }),
    );
  }
  rows.push(['Stop → silence at the output', `${median(times).toFixed(0)} ms`, '< 50 ms']);
}

console.error('bench: the staff');
// The staff: one note changed (a digit of the first music line, and back)
// to the staff drawn again, and the longest task of the main thread on
// the way (what a keystroke could wait for).
await page.check('#staff-toggle');
for (const [name, bound] of [
  ['ode.ftm', '< 100 ms'],
  ['peddlers.ftm', '< 600 ms'],
]) {
  const { times, longest } = await page.evaluate(
    async ({ name, repeats }) => {
      const m = window.melodine;
      const drawn = () =>
        new Promise((ok) => document.addEventListener('melodine-staff-drawn', ok, { once: true }));
      let next = drawn();
      await openExample(name);
      await next;
      let longest = 0;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
      }).observe({ type: 'longtask' });
      const out = [];
      for (let i = 0; i < repeats; ++i) {
        const doc = m.view.state.doc.toString();
        const at = doc.search(/^M1\|[^\n]*?\|[1-7]/m);
        const digit = doc.indexOf('|', at + 3) + 1;
        const t0 = performance.now();
        next = drawn();
        m.view.dispatch({ changes: { from: digit, to: digit + 1, insert: doc[digit] === '1' ? '2' : '1' } });
        await next;
        out.push(performance.now() - t0);
      }
      return { times: out, longest };
    },
    { name, repeats: 9 },
  );
  rows.push([`edit → staff drawn again, ${name}`, `${median(times).toFixed(0)} ms`, bound]);
  rows.push([`  its longest main-thread task over 50 ms (0: none)`, `${longest.toFixed(0)} ms`, '0 ms']);
}

const dist = join(root, 'web', 'dist');
let total = 0;
const parts = [];
// The staff's renderer loads only when the staff is opened.
const gzipped = (f) => gzipSync(readFileSync(join(dist, f)), { level: 9 }).length;
const staffFiles = ['staff-renderer.js', 'staff.wasm'];
for (const f of readdirSync(dist).filter((f) => /\.(js|wasm)$/.test(f) && !staffFiles.includes(f)).sort()) {
  const size = gzipped(f);
  total += size;
  parts.push(`${f} ${(size / 1024).toFixed(1)}`);
}
rows.push([`wasm + JavaScript, gzipped (${parts.join(', ')} KB)`, `${(total / 1024).toFixed(1)} KB`, '< 300 KB']);
rows.push([
  `The staff, gzipped, when it opens (abcjs ${(gzipped('staff-renderer.js') / 1024).toFixed(1)}, staff.wasm ${(gzipped('staff.wasm') / 1024).toFixed(1)} KB)`,
  `${((gzipped('staff-renderer.js') + gzipped('staff.wasm')) / 1024).toFixed(1)} KB`,
  '',
]);

await browser.close();
server.close();

const width = Math.max(...rows.map((r) => r[0].length));
console.log(`${'measure'.padEnd(width)}  figure     target`);
for (const [what, figure, target] of rows) console.log(`${what.padEnd(width)}  ${figure.padEnd(9)}  ${target}`);
