// Bundles the page into dist/: the page, its worker, the worklet and the
// service worker as ES modules, each file also precompressed (.gz, .br), the
// bundled examples and instruments compiled in, the WebAssembly beside them.
//   node build.mjs WASM_FILE
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const examples = join(here, '..', 'examples');
const dist = join(here, 'dist');
const wasm = process.argv[2];
if (!wasm) {
  console.error('usage: node build.mjs WASM_FILE');
  process.exit(2);
}

// `import { bundledExamples, bundledInstruments } from 'bundled'`: every
// instrument in examples/instruments/, and every score in examples/ whose
// instruments are all among them (a score on the General MIDI set, which is
// made in a build tree, is left out: drop the set's files on the page).
const bundled = {
  name: 'bundled',
  setup(b) {
    b.onResolve({ filter: /^bundled$/ }, () => ({ path: 'bundled', namespace: 'bundled' }));
    b.onLoad({ filter: /.*/, namespace: 'bundled' }, () => {
      const instruments = {};
      const dir = join(examples, 'instruments');
      for (const f of readdirSync(dir).sort())
        if (/\.tmb$/i.test(f)) instruments[f] = [...readFileSync(join(dir, f))];
      const names = new Set(Object.keys(instruments).map((f) => f.replace(/\.tmb$/i, '').toUpperCase()));
      const scores = {};
      for (const f of readdirSync(examples).sort()) {
        if (!/\.ftm$/i.test(f)) continue;
        const text = readFileSync(join(examples, f), 'latin1');
        const music = text.replace(/;.*$/gm, '');
        const used = [...music.matchAll(/INS=([^,\]\s]+)/gi)].map((m) => m[1].toUpperCase());
        if (used.every((n) => names.has(n))) scores[f] = text;
      }
      const lines = [`export const bundledExamples = ${JSON.stringify(scores)};`, 'export const bundledInstruments = {'];
      for (const [name, bytes] of Object.entries(instruments))
        lines.push(`  ${JSON.stringify(name)}: new Uint8Array(${JSON.stringify(bytes)}),`);
      lines.push('};');
      return {
        contents: lines.join('\n'),
        loader: 'js',
        watchFiles: [examples, dir],
      };
    });
  },
};

mkdirSync(dist, { recursive: true });
const common = { bundle: true, format: 'esm', minify: true, target: 'es2022', logLevel: 'warning' };
const src = join(here, 'src');
// The staff's renderer is a file of its own, loaded when the staff opens.
await build({
  ...common,
  entryPoints: [join(src, 'app.js')],
  outfile: join(dist, 'app.js'),
  plugins: [bundled],
  external: ['./staff-renderer.js'],
});
await build({ ...common, entryPoints: [join(src, 'views', 'staff', 'renderer.js')], outfile: join(dist, 'staff-renderer.js') });
await build({ ...common, entryPoints: [join(src, 'engine', 'worker.js')], outfile: join(dist, 'engine-worker.js') });
await build({ ...common, entryPoints: [join(src, 'engine', 'worklet.js')], outfile: join(dist, 'worklet.js') });
const statics = ['index.html', 'style.css', 'manifest.webmanifest', 'icon.svg'];
for (const f of statics) copyFileSync(join(src, f), join(dist, f));
copyFileSync(wasm, join(dist, 'melodine.wasm'));
// The staff's own module, built beside the main one.
copyFileSync(join(dirname(wasm), 'staff.wasm'), join(dist, 'staff.wasm'));

// The service worker keeps every file of the page; its cache's name changes
// with their contents, so that a new build replaces the old files.
const pageFiles = ['app.js', 'engine-worker.js', 'worklet.js', 'staff-renderer.js', 'melodine.wasm', 'staff.wasm', ...statics];
const version = createHash('sha256');
for (const f of pageFiles) version.update(readFileSync(join(dist, f)));
await build({
  ...common,
  entryPoints: [join(src, 'sw.js')],
  outfile: join(dist, 'sw.js'),
  define: {
    PRECACHE: JSON.stringify(['./', ...pageFiles]),
    VERSION: JSON.stringify(version.digest('hex').slice(0, 12)),
  },
});

// Each file also gzipped and brotli-compressed, for servers that send them
// as they are.
for (const f of [...pageFiles, 'sw.js']) {
  const bytes = readFileSync(join(dist, f));
  writeFileSync(join(dist, `${f}.gz`), gzipSync(bytes, { level: 9 }));
  writeFileSync(
    join(dist, `${f}.br`),
    brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } }),
  );
}
