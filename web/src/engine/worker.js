// The page's Web Worker: the compiler, the piano roll and the downloads run
// here, so that a keystroke never waits for them. Requests are
// {id, op, ...arguments}; each gets {id, value} or {id, error}, and long
// work sends {id, progress} (0 to 1) on the way. The page ends long work by
// ending the worker.
import { createEngine } from './wasm.js';
import { rollStretch, splitRoll } from './roll-window.js';
import { wavFile } from './wav.js';
import { encodeScore } from '../files/encoding.js';

let engine = null;
let roll = null; // the last roll's elements, for rollStretch
let compiled = null; // the text and name the engine compiled last
let staffEngine = null; // the staff's module, once asked for

const ops = {
  async init({ wasm }) {
    engine = await createEngine(wasm);
  },
  instrument({ name, bytes }) {
    engine.addInstrument(name, bytes);
  },
  // The score's bytes in its own encoding, as its file holds them.
  compile({ text, name, encoding }) {
    const result = engine.compile(encodeScore(text, encoding), name);
    compiled = { text, name };
    return transfer(result, [result.notes.buffer, ...(result.module ? [result.module.buffer] : [])]);
  },
  roll({ module, name, bars }) {
    const { svg, ...layout } = engine.roll(module, name, bars);
    const [, width, height] = /width="([\d.]+)" height="([\d.]+)"/.exec(svg);
    roll = splitRoll(svg);
    return { ...layout, svgWidth: Number(width), svgHeight: Number(height), caption: rollCaption(svg) };
  },
  // The roll's SVG with only the elements that reach into [from, to].
  stretch: ({ from, to }) => (roll ? rollStretch(roll, from, to) : ''),
  // The staff of a text, from its compile (made again if another came
  // since), written by the staff's own module, fetched the first time.
  async staff({ text, name, measuresEach }) {
    staffEngine ??= fetch('staff.wasm')
      .then((r) => r.arrayBuffer())
      .then(createEngine)
      .catch((error) => {
        staffEngine = null; // asked for again next time
        throw error;
      });
    const writer = await staffEngine;
    if (compiled?.text !== text || compiled?.name !== name) ops.compile({ text, name });
    return writer.staffSystems(engine.musicRecord(), measuresEach);
  },
  rollSvg: ({ module, name, bars }) => engine.roll(module, name, bars).svg,
  words: () => engine.scoreWords(),
  outline: ({ bytes }) => engine.outlineLetters(bytes),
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

// The roll's title, composer and channel legend, which the page shows in
// words of its own size above the picture.
const unescape = (t) =>
  t.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');

function rollCaption(svg) {
  const title = /<text [^>]*font-size="16"[^>]*>([^<]*)<\/text>/.exec(svg);
  const composer = /<text [^>]*font-size="12">([^<]*)<\/text>/.exec(svg);
  const legendAt = svg.lastIndexOf('<g font-size="11">');
  const legend = [];
  if (legendAt >= 0)
    for (const m of svg.slice(legendAt).matchAll(/fill="(#[0-9a-fA-F]{6})"\/>\n<text [^>]*>(channel \d+)<\/text>/g))
      legend.push({ colour: m[1], label: m[2] });
  const damage = /fill="#cc0000">damaged: ([^<]*)<\/text>/.exec(svg);
  return {
    title: title ? unescape(title[1]) : '',
    composer: composer ? unescape(composer[1]) : '',
    legend,
    damage: damage ? unescape(damage[1]) : '',
  };
}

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
