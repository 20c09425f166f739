// What the browser tests share: the page served from web/dist on 127.0.0.1,
// Debian's Chromium driven by playwright-core, and the native programs'
// outputs for the bundled examples, made in a temporary directory.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

import { serve } from '../static-server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const root = join(here, '..', '..');
const dist = join(here, '..', 'dist');

function which(program) {
  return execFileSync('sh', ['-c', `command -v ${program}`], { encoding: 'utf8' }).trim();
}

export async function startBrowser() {
  const { server, url } = await serve(dist);
  const browser = await chromium.launch({
    executablePath: which('chromium'),
    args: ['--autoplay-policy=no-user-gesture-required'],
  });
  return { server, url, browser };
}

// One browser and server for a test file: started before its tests (then
// `setup(env)`, in the same hook), stopped after them. The object returned
// holds `browser`, `url` and `server` once the tests run.
export function sharedBrowser(setup) {
  const env = {};
  before(async () => {
    Object.assign(env, await startBrowser());
    await setup?.(env);
  });
  after(async () => {
    await env.browser?.close();
    env.server?.close();
  });
  return env;
}

// A fresh page at `address`, its console errors and uncaught exceptions
// collected in `errors`.
export async function openPage(browser, address, viewport = { width: 1280, height: 800 }, options = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(address);
  await page.waitForFunction(() => document.body.classList.contains('ready') && window.melodine);
  return { context, page, errors };
}

// A page of a browser of its own (`own`, from startBrowser) that has visited
// once and is now under its service worker, reloaded with the network off
// and the server stopped.
export async function openOffline(own) {
  const opened = await openPage(own.browser, own.url);
  const { page, context } = opened;
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller)
      await new Promise((ok) => navigator.serviceWorker.addEventListener('controllerchange', ok, { once: true }));
  });
  own.server.close();
  own.server.closeAllConnections();
  await context.setOffline(true);
  await page.reload();
  await page.waitForFunction(() => document.body.classList.contains('ready') && window.melodine);
  return opened;
}

// Puts `text` in place of the whole score and compiles it at once.
export async function setScore(page, text) {
  await page.evaluate(async (t) => {
    const view = window.melodine.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: t } });
    await window.melodine.compileNow();
  }, text);
}

// Types `text` over the whole score and waits for the page's own compile.
export async function typeScore(page, text) {
  await page.evaluate(
    (t) =>
      new Promise((done) => {
        document.addEventListener('melodine-compiled', done, { once: true });
        const view = window.melodine.view;
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: t } });
      }),
    text,
  );
}

// The native programs' outputs for the examples named: the module, its MIDI
// export, and for those in `withWav` the piano roll and the WAV render.
export function nativeOutputs(names, withWav) {
  const build = process.env.MELODINE_NATIVE_BUILD ?? join(root, 'build');
  const melodine = join(build, 'src', 'melodine');
  const orkplay = join(build, 'tools', 'orkplay', 'orkplay');
  const ork2mid = join(build, 'tools', 'ork2mid', 'ork2mid');
  const orkdump = join(build, 'tools', 'orkdump', 'orkdump');
  const dir = mkdtempSync(join(tmpdir(), 'melodine-web-'));
  cpSync(join(root, 'examples'), dir, { recursive: true });
  const outputs = {};
  for (const file of names) {
    const base = file.replace(/\.ftm$/, '');
    execFileSync(melodine, [base, '/M0'], { cwd: dir, stdio: 'ignore' });
    execFileSync(ork2mid, [`${base}.ork`, `${base}.mid`], { cwd: dir });
    const out = {
      score: readFileSync(join(dir, file), 'utf8'),
      module: readFileSync(join(dir, `${base}.ork`)),
      midi: readFileSync(join(dir, `${base}.mid`)),
    };
    if (withWav.includes(file)) {
      execFileSync(orkdump, ['--roll', `${base}.svg`, `${base}.ork`], { cwd: dir });
      out.roll = readFileSync(join(dir, `${base}.svg`), 'utf8');
      execFileSync(orkplay, ['-o', `${base}.wav`, `${base}.ork`], { cwd: dir, stdio: 'ignore' });
      out.wav = readFileSync(join(dir, `${base}.wav`));
    }
    outputs[file] = out;
  }
  rmSync(dir, { recursive: true, force: true });
  return outputs;
}
