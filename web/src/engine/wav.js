// A WAV file as orkplay -o writes it (16-bit stereo at the chip's rate),
// made a stretch at a time in JavaScript memory rather than in one block of
// the WebAssembly's, so that a long piece neither stops the module nor
// freezes anything, and can tell its progress.
import { SAMPLE_RATE } from './wasm.js';

const CHUNK_FRAMES = 256 * 64; // the driver's block, many times over
const HEADER_BYTES = 44;
export const BYTES_PER_SECOND = SAMPLE_RATE * 4;

function header(dataBytes) {
  const h = new DataView(new ArrayBuffer(HEADER_BYTES));
  const tag = (at, text) => [...text].forEach((c, i) => h.setUint8(at + i, c.charCodeAt(0)));
  tag(0, 'RIFF');
  h.setUint32(4, 36 + dataBytes, true);
  tag(8, 'WAVE');
  tag(12, 'fmt ');
  h.setUint32(16, 16, true);
  h.setUint16(20, 1, true); // PCM
  h.setUint16(22, 2, true);
  h.setUint32(24, SAMPLE_RATE, true);
  h.setUint32(28, BYTES_PER_SECOND, true);
  h.setUint16(32, 4, true);
  h.setUint16(34, 16, true);
  tag(36, 'data');
  h.setUint32(40, dataBytes, true);
  return h.buffer;
}

// The whole module until its sound has died away, as a Blob; fails in words
// once it would pass `maxBytes`.
export function wavFile(player, module, { expectedFrames, maxBytes, progress }) {
  player.load(module, 0);
  const left = new Float32Array(CHUNK_FRAMES);
  const right = new Float32Array(CHUNK_FRAMES);
  const parts = [];
  let frames = 0;
  let told = performance.now();
  while (!player.finished()) {
    const before = player.frame();
    player.render(left, right);
    const n = player.frame() - before;
    const samples = new Int16Array(2 * n);
    for (let i = 0; i < n; ++i) {
      samples[2 * i] = Math.round(left[i] * 32768);
      samples[2 * i + 1] = Math.round(right[i] * 32768);
    }
    // Each stretch a Blob at once: the browser may keep it out of this
    // worker's memory (on disk for a long piece), which then holds one.
    parts.push(new Blob([samples]));
    frames += n;
    if (HEADER_BYTES + frames * 4 > maxBytes)
      throw new Error(`the WAV passed ${megabytes(maxBytes)}, the most the page makes; melo render makes longer ones`);
    if (performance.now() - told > 100) {
      progress(Math.min(1, frames / Math.max(1, expectedFrames)));
      told = performance.now();
    }
  }
  return new Blob([header(frames * 4), ...parts], { type: 'audio/wav' });
}

export const megabytes = (bytes) => `${Math.round(bytes / 1e6).toLocaleString('en')} MB`;
