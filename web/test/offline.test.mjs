// Offline and installable: after one visit the page loads and works with
// the browser offline and its server gone; the manifest; the served files
// precompressed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { get } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { openOffline, openPage, root, sharedBrowser, startBrowser } from './harness.mjs';

const env = sharedBrowser();

function fetchRaw(url, encoding) {
  return new Promise((ok, fail) => {
    get(url, { headers: { 'accept-encoding': encoding } }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => ok({ headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', fail);
  });
}

describe('offline and installable', () => {
  test('the served files are precompressed, gzip and brotli', async () => {
    const dist = join(root, 'web', 'dist');
    for (const file of ['app.js', 'melodine.wasm', 'index.html']) {
      const plain = readFileSync(join(dist, file));
      const br = await fetchRaw(`${env.url}${file}`, 'gzip, deflate, br');
      assert.equal(br.headers['content-encoding'], 'br', file);
      assert.ok(brotliDecompressSync(br.body).equals(plain), file);
      const gz = await fetchRaw(`${env.url}${file}`, 'gzip');
      assert.equal(gz.headers['content-encoding'], 'gzip', file);
      assert.ok(gunzipSync(gz.body).equals(plain), file);
      const none = await fetchRaw(`${env.url}${file}`, 'identity');
      assert.equal(none.headers['content-encoding'], undefined);
      assert.ok(none.body.equals(plain), file);
    }
  });

  test('the manifest names the page, its start and its icon', async () => {
    const { page, context } = await openPage(env.browser, env.url);
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      return (await fetch(link.href)).json();
    });
    assert.equal(manifest.name, 'MELODINE playground');
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.start_url, './');
    const icon = await page.evaluate(async (src) => (await fetch(src)).status, manifest.icons[0].src);
    assert.equal(icon, 200);
    await context.close();
  });

  test('after one visit the page loads, compiles and renders with no network', async () => {
    const own = await startBrowser(); // a server of its own, stopped below
    const { page, context, errors } = await openOffline(own);
    const state = await page.evaluate(() => window.melodine.state());
    assert.equal(state.name, 'ode.ftm');
    assert.equal(state.errors, 0);
    assert.ok(state.hasModule);
    // The worker and the worklet's WebAssembly come from the cache too.
    const frames = await page.evaluate(async () => {
      const m = window.melodine;
      const r = await m.compile(m.state().score, 'ode.ftm');
      const [left] = await m.render(r.module, 1);
      return left.length;
    });
    assert.equal(frames, 49716);
    assert.ok(await page.locator('#roll svg rect').count() > 100);
    assert.deepEqual(errors, []);
    await own.browser.close();
  });
});
