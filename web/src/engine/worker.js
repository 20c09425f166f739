// The page's Web Worker: the compiler, the piano roll and the downloads run
// here, so that a keystroke never waits for them. Requests are
// {id, op, ...arguments}; each gets {id, value} or {id, error}, and long
// work sends {id, progress} (0 to 1) on the way. The page ends long work by
// ending the worker.
import { createEngine } from './wasm.js';
import { rollStretch, splitRoll } from './roll-window.js';
import { wavFile } from './wav.js';

let engine = null;
let roll = null; // the last roll's elements, for rollStretch

const ops = {
  async init({ wasm }) {
    engine = await createEngine(wasm);
  },
  instrument({ name, bytes }) {
    engine.addInstrument(name, bytes);
  },
  compile({ text, name }) {
    const result = engine.compile(text, name);
    return transfer(result, [result.notes.buffer, ...(result.module ? [result.module.buffer] : [])]);
  },
  roll({ module, name }) {
    const { svg, ...layout } = engine.roll(module, name);
    const [, width, height] = /width="([\d.]+)" height="([\d.]+)"/.exec(svg);
    roll = splitRoll(svg);
    return { ...layout, svgWidth: Number(width), svgHeight: Number(height) };
  },
  // The roll's SVG with only the elements that reach into [from, to].
  stretch: ({ from, to }) => (roll ? rollStretch(roll, from, to) : ''),
  rollSvg: ({ module, name }) => engine.roll(module, name).svg,
  render({ module, seconds }) {
    const planes = engine.render(module, seconds);
    return transfer(planes, planes.map((p) => p.buffer));
  },
  midi({ module }) {
    const bytes = engine.midi(module);
    return transfer(bytes, [bytes.buffer]);
  },
  wav({ module, expectedFrames, maxBytes }, progress) {
    return wavFile(engine.createPlayer(), module, { expectedFrames, maxBytes, progress });
  },
};

// A value to post with the buffers it hands over.
function transfer(value, buffers) {
  return { transfer: true, value, buffers };
}

self.onmessage = async ({ data: { id, op, ...args } }) => {
  try {
    const progress = (fraction) => self.postMessage({ id, progress: fraction });
    const answer = await ops[op](args, progress);
    if (answer?.transfer) self.postMessage({ id, value: answer.value }, answer.buffers);
    else self.postMessage({ id, value: answer });
  } catch (error) {
    self.postMessage({ id, error: error?.message ?? String(error) });
  }
};
