// A small static file server for the built page, on 127.0.0.1 only; it sends
// the build's precompressed files to clients that accept them.
//   node static-server.mjs [DIR] [PORT]     (prints the address)
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// The precompressed file beside `file` that the request accepts, if any.
async function encoded(file, accepted) {
  for (const [encoding, suffix] of [
    ['br', '.br'],
    ['gzip', '.gz'],
  ]) {
    if (!new RegExp(`\\b${encoding}\\b`).test(accepted)) continue;
    try {
      return { encoding, body: await readFile(file + suffix) };
    } catch {
      // not precompressed
    }
  }
  return null;
}

// Resolves to {server, url} once listening; port 0 takes a free one.
export function serve(dir, port = 0) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(root, path.endsWith('/') ? `${path}index.html` : path));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const type = TYPES[extname(file)] ?? 'application/octet-stream';
      const packed = await encoded(file, req.headers['accept-encoding'] ?? '');
      if (packed) {
        res.writeHead(200, { 'content-type': type, 'content-encoding': packed.encoding, vary: 'accept-encoding' });
        res.end(packed.body);
      } else {
        const body = await readFile(file);
        res.writeHead(200, { 'content-type': type, vary: 'accept-encoding' });
        res.end(body);
      }
    } catch {
      res.writeHead(404).end('not found');
    }
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => ok({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] ?? join(fileURLToPath(new URL('.', import.meta.url)), 'dist');
  const { url } = await serve(dir, Number(process.argv[3] ?? 8716));
  console.log(`MELODINE playground: ${url}  (Ctrl-C stops)`);
}
