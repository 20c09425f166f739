// The playground page: editor, compile on every edit, diagnostics, piano
// roll, playback, downloads, sharing, and the window.melodine handle.
import {
  EditorView,
  Decoration,
  keymap,
  lineNumbers,
  highlightActiveLine,
  highlightActiveLineGutter,
  drawSelection,
} from '@codemirror/view';
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { bundledExamples, bundledInstruments } from 'bundled';

import { createEngine, SAMPLE_RATE, tickToFrame } from './engine.js';
import { scoreLanguage, scoreHighlight } from './score-language.js';
import { makeTimeline } from './timeline.js';
import { rollStretch, splitRoll } from './roll-window.js';
import { scoreFromHash, scoreToHash } from './share.js';

const COMPILE_DELAY_MS = 150;
const $ = (id) => document.getElementById(id);

// ---- the played notes, highlighted in the editor

const setPlayed = StateEffect.define();
const playedMark = Decoration.mark({ class: 'cm-played' });
const playedField = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) if (e.is(setPlayed)) marks = Decoration.set(e.value, true);
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// ---- state

const page = {
  engine: null,
  wasmModule: null,
  name: 'ode.ftm',
  result: null, // the last compile
  timeline: null,
  roll: null,
  audio: null, // {context, analyser}
  node: null,
  playing: false,
  fromTick: 0,
  frame: 0,
  dropped: new Set(),
  timer: 0,
  compileMs: 0,
};

// ---- positions: the compiler's 1-based byte columns in the editor's text

function linePosition(doc, lineNumber, byteColumn) {
  if (lineNumber < 1 || lineNumber > doc.lines) return { from: 0, to: 0 };
  const line = doc.line(lineNumber);
  if (byteColumn == null) return { from: line.from, to: line.to };
  let bytes = 0;
  let i = 0;
  const text = line.text;
  while (i < text.length && bytes < byteColumn - 1) {
    const code = text.codePointAt(i);
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    i += code >= 0x10000 ? 2 : 1;
  }
  const from = line.from + i;
  return { from, to: Math.min(line.to, from + 1) };
}

// ---- compiling

function compileNow() {
  clearTimeout(page.timer);
  const started = performance.now();
  const view = page.view;
  const result = page.engine.compile(view.state.doc.toString(), page.name);
  page.result = result;
  page.timeline = makeTimeline(result.tempos, result.tickRate);

  const doc = view.state.doc;
  const marks = result.diagnostics.map((d) => {
    const { from, to } = linePosition(doc, d.line, d.column);
    return { from, to, severity: d.severity, message: d.text, source: `${d.severity} ${d.number}` };
  });
  view.dispatch(setDiagnostics(view.state, marks));
  showDiagnostics(result.diagnostics);
  // An edit that leaves the music as it was (a comment, a blank) keeps the roll.
  if (result.module && !sameBytes(result.module, page.rolled)) {
    showRoll(result.module);
    page.rolled = result.module;
  }
  showStatus();
  page.compileMs = performance.now() - started;
  document.dispatchEvent(new CustomEvent('melodine-compiled'));
  return result;
}

function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

function scheduleCompile() {
  clearTimeout(page.timer);
  page.timer = setTimeout(compileNow, COMPILE_DELAY_MS);
}

function showDiagnostics(diagnostics) {
  const list = $('diagnostics');
  list.replaceChildren();
  for (const d of diagnostics) {
    const item = document.createElement('li');
    item.className = `diag ${d.severity}`;
    const button = document.createElement('button');
    button.type = 'button';
    const where = document.createElement('span');
    where.className = 'where';
    where.textContent = d.line ? `line ${d.line}${d.column ? `:${d.column}` : ''}` : 'score';
    const text = document.createElement('span');
    text.className = 'text';
    text.textContent = d.text;
    button.append(where, text);
    button.addEventListener('click', () => {
      const { from } = linePosition(page.view.state.doc, d.line, d.column);
      page.view.dispatch({ selection: { anchor: from }, scrollIntoView: true });
      page.view.focus();
    });
    item.append(button);
    list.append(item);
  }
  $('diagnostics-empty').hidden = diagnostics.length > 0;
}

function showStatus() {
  const r = page.result;
  const errors = r.diagnostics.filter((d) => d.severity === 'error').length;
  const warnings = r.diagnostics.length - errors;
  const parts = [];
  parts.push(errors ? `${errors} error${errors > 1 ? 's' : ''}` : 'no errors');
  if (warnings) parts.push(`${warnings} warning${warnings > 1 ? 's' : ''}`);
  if (r.module) parts.push(`${r.notes.length} notes`, `${r.module.length} bytes`);
  $('status').textContent = parts.join(' · ');
  $('status').className = errors ? 'bad' : warnings ? 'warn' : 'good';
  for (const id of ['play', 'play-bar', 'download-ork', 'download-wav', 'download-mid'])
    $(id).disabled = !r.module;
  $('roll-pane').classList.toggle('stale', !r.module);
}

function showRoll(module) {
  const roll = page.engine.roll(module, page.name);
  const [, width, height] = /width="([\d.]+)" height="([\d.]+)"/.exec(roll.svg);
  roll.items = splitRoll(roll.svg);
  roll.svgWidth = Number(width);
  roll.svgHeight = Number(height);
  delete roll.svg;
  page.roll = roll;
  page.rollShown = null;
  clearTimeout(page.widen);
  const room = $('roll-scroller').clientHeight - 4;
  roll.scale = Math.min(1, Math.max(0.5, room / roll.svgHeight));
  $('roll').style.width = `${roll.svgWidth * roll.scale}px`;
  $('roll').style.height = `${roll.svgHeight * roll.scale}px`;
  showRollStretch(0.1);
  page.widen = setTimeout(() => showRollStretch(1), 200);
  placeCursor();
}

// Puts the stretch of the roll in view into the page, with `margin` screens
// either side, when what is there does not already cover it. Right after a
// compile the margin is small, so that the roll is there at once; a wider
// one follows when the page is idle.
function showRollStretch(margin = 1) {
  const roll = page.roll;
  if (!roll) return;
  const scroller = $('roll-scroller');
  const screen = scroller.clientWidth / roll.scale;
  const from = scroller.scrollLeft / roll.scale;
  const to = from + screen;
  const shown = page.rollShown;
  if (shown && shown.from <= from - (margin * screen) / 2 && shown.to >= to + (margin * screen) / 2) return;
  page.rollShown = { from: from - margin * screen, to: to + margin * screen };
  const holder = $('roll');
  holder.innerHTML = rollStretch(roll.items, page.rollShown.from, page.rollShown.to);
  const svg = holder.firstElementChild;
  svg.style.width = '100%';
  svg.style.height = '100%';
}

// ---- playback

async function audio() {
  if (page.audio) return page.audio;
  let context;
  try {
    context = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
  } catch {
    context = new AudioContext(); // the worklet resamples
  }
  await context.audioWorklet.addModule('worklet.js');
  const analyser = context.createAnalyser();
  analyser.fftSize = 512; // about 10 ms: state().level follows a stop closely
  analyser.connect(context.destination);
  page.audio = { context, analyser };
  return page.audio;
}

async function play(fromTick = 0) {
  const module = page.result?.module;
  if (!module) return false;
  const { context, analyser } = await audio();
  stop();
  const node = new AudioWorkletNode(context, 'melodine-player', {
    numberOfInputs: 0,
    outputChannelCount: [2],
    processorOptions: { wasm: page.wasmModule, module, fromTick },
  });
  node.connect(analyser);
  page.node = node;
  page.fromTick = fromTick;
  page.frame = 0;
  page.playing = true;
  node.port.onmessage = (e) => {
    if (node !== page.node) return;
    page.frame = e.data.frame;
    if (e.data.finished) finishPlaying();
    followMusic();
  };
  await context.resume();
  showPlaying();
  return true;
}

function stop() {
  const node = page.node;
  if (!node) return;
  node.port.postMessage({ type: 'stop' });
  // The sequencer fades out within 5 ms; then the node goes.
  setTimeout(() => node.disconnect(), 60);
  page.node = null;
  finishPlaying();
}

function finishPlaying() {
  page.playing = false;
  page.view.dispatch({ effects: setPlayed.of([]) });
  showPlaying();
}

function showPlaying() {
  $('play').hidden = page.playing;
  $('stop').hidden = !page.playing;
  $('roll-cursor').hidden = !page.playing;
}

// The module tick playing now.
function playingTick() {
  if (!page.roll) return 0;
  const ticksPerFrame = 1 / tickToFrame(1, page.roll.ticksPerSecond);
  return page.fromTick + page.frame * ticksPerFrame;
}

function followMusic() {
  if (!page.playing || !page.result) return;
  const tick = playingTick();
  const units = page.timeline.tickToUnits(tick);
  const doc = page.view.state.doc;
  const marks = [];
  for (const n of page.result.notes) {
    if (n.start > units) break;
    if (units < n.start + n.length && n.line <= doc.lines) {
      const { from, to } = linePosition(doc, n.line, n.column);
      if (to > from) marks.push(playedMark.range(from, to));
    }
  }
  marks.sort((a, b) => a.from - b.from);
  page.view.dispatch({ effects: setPlayed.of(marks) });
  placeCursor(tick);
}

function placeCursor(tick = playingTick()) {
  const roll = page.roll;
  const cursor = $('roll-cursor');
  if (!roll) return;
  const x = (roll.left + (tick * roll.pixelsPerSecond) / roll.ticksPerSecond) * roll.scale;
  cursor.style.left = `${x}px`;
  cursor.style.top = `${roll.top * roll.scale}px`;
  cursor.style.height = `${(roll.bottom - roll.top) * roll.scale}px`;
  if (page.playing) {
    const scroller = $('roll-scroller');
    if (x < scroller.scrollLeft + 40 || x > scroller.scrollLeft + scroller.clientWidth - 40) {
      scroller.scrollLeft = Math.max(0, x - 80);
      showRollStretch();
    }
  }
}

// The tick where the bar under the cursor starts to sound: the first note
// written after the bar line before the cursor, in that voice's line.
function barTickAtCursor() {
  const r = page.result;
  if (!r?.notes.length) return 0;
  const state = page.view.state;
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head);
  const barStart = line.text.lastIndexOf('|', head - line.from - 1) + 1;
  const bytesBefore = new TextEncoder().encode(line.text.slice(0, barStart)).length;
  let start = null;
  for (const n of r.notes)
    if (n.line === line.number && n.column > bytesBefore && (start === null || n.start < start)) start = n.start;
  if (start === null) {
    // Not in a music line: the first note written after the cursor.
    const after = r.notes.filter((n) => n.line > line.number);
    if (!after.length) return 0;
    start = Math.min(...after.map((n) => n.start));
  }
  // A tick early, so that rounding never drops the note itself.
  return Math.max(0, Math.floor(page.timeline.unitsToTick(start)) - 1);
}

// ---- files

function baseName() {
  return page.name.replace(/\.[^.]*$/, '') || 'score';
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// The module's extension follows the score's letter case, as melodine's.
function moduleName() {
  const upper = /\.[A-Z0-9]+$/.test(page.name) && page.name === page.name.toUpperCase();
  return `${baseName()}${upper ? '.ORK' : '.ork'}`;
}

function showInstruments() {
  const list = $('instruments');
  list.replaceChildren();
  const names = [...Object.keys(bundledInstruments), ...page.dropped].map((n) => n.toUpperCase());
  for (const name of [...new Set(names)].sort()) {
    const item = document.createElement('li');
    item.textContent = name.replace(/\.TMB$/i, '');
    if (page.dropped.has(name)) item.className = 'dropped';
    item.title = page.dropped.has(name) ? `${name} (dropped)` : `${name} (built in)`;
    list.append(item);
  }
}

async function takeFiles(files) {
  let changed = false;
  for (const file of files) {
    if (/\.tmb$/i.test(file.name)) {
      page.engine.addInstrument(file.name, new Uint8Array(await file.arrayBuffer()));
      page.dropped.add(file.name.toUpperCase());
      changed = true;
    } else if (/\.ftm$/i.test(file.name)) {
      openScore(await file.text(), file.name);
    }
  }
  if (changed) {
    showInstruments();
    compileNow();
  }
}

// ---- the editor

function openScore(text, name) {
  page.name = name;
  stop();
  page.view.dispatch({ changes: { from: 0, to: page.view.state.doc.length, insert: text } });
  $('score-name').textContent = name;
  const option = [...$('examples').options].find((o) => o.value === name);
  $('examples').value = option ? name : '';
  compileNow();
}

function createEditor(text) {
  return new EditorView({
    parent: $('editor'),
    state: EditorState.create({
      doc: text,
      extensions: [
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightActiveLine(),
        drawSelection(),
        history(),
        keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
        scoreLanguage,
        scoreHighlight,
        lintGutter(),
        playedField,
        EditorView.updateListener.of((u) => {
          if (u.docChanged) scheduleCompile();
        }),
        EditorView.contentAttributes.of({ 'aria-label': 'Score', spellcheck: 'false' }),
      ],
    }),
  });
}

// ---- the automation handle

function exposeHandle() {
  window.melodine = {
    compile(scoreText, name = 'SCORE.FTM') {
      const r = page.engine.compile(scoreText, name);
      return {
        diagnostics: r.diagnostics.map(({ number, severity, line, bar, column, text }) => ({
          number,
          severity,
          line,
          bar,
          column,
          text,
        })),
        module: r.module,
        notes: r.notes,
      };
    },
    render: (moduleBytes, seconds) => page.engine.render(moduleBytes, seconds),
    play: () => play(0),
    playFromCursor: () => play(barTickAtCursor()),
    stop,
    state() {
      let level = 0;
      if (page.audio) {
        const samples = new Float32Array(page.audio.analyser.fftSize);
        page.audio.analyser.getFloatTimeDomainData(samples);
        for (const s of samples) level = Math.max(level, Math.abs(s));
      }
      const r = page.result;
      return {
        name: page.name,
        score: page.view.state.doc.toString(),
        playing: page.playing,
        seconds: page.roll ? playingTick() / page.roll.ticksPerSecond : 0,
        level,
        sampleRate: page.audio?.context.sampleRate ?? null,
        diagnostics: r ? r.diagnostics.length : 0,
        errors: r ? r.diagnostics.filter((d) => d.severity === 'error').length : 0,
        hasModule: !!r?.module,
        compileMs: page.compileMs,
      };
    },
    // For tests and benchmarks: the editor and the engine themselves.
    view: page.view,
    engine: page.engine,
    wasmModule: page.wasmModule,
    compileNow,
    openScore,
    examples: Object.keys(bundledExamples),
    shareLink: async () => location.href.split('#')[0] + (await scoreToHash(page.view.state.doc.toString(), page.name)),
  };
}

// ---- start

async function start() {
  const wasmBytes = await (await fetch('melodine.wasm')).arrayBuffer();
  page.wasmModule = await WebAssembly.compile(wasmBytes);
  page.engine = await createEngine(page.wasmModule);
  for (const [name, bytes] of Object.entries(bundledInstruments)) page.engine.addInstrument(name, bytes);

  const select = $('examples');
  for (const name of Object.keys(bundledExamples)) select.append(new Option(name, name));
  select.append(new Option('(your score)', ''));

  const shared = await scoreFromHash(location.hash).catch(() => null);
  const first = shared ?? { score: bundledExamples['ode.ftm'], name: 'ode.ftm' };
  page.view = createEditor('');
  exposeHandle();
  showInstruments();
  openScore(first.score, first.name);

  select.addEventListener('change', () => {
    if (select.value) openScore(bundledExamples[select.value], select.value);
  });
  $('play').addEventListener('click', () => play(0));
  $('play-bar').addEventListener('click', () => play(barTickAtCursor()));
  $('stop').addEventListener('click', stop);
  $('download-ork').addEventListener('click', () =>
    download(page.result.module, moduleName(), 'application/octet-stream'),
  );
  $('download-wav').addEventListener('click', () =>
    download(page.engine.wav(page.result.module), `${baseName()}.wav`, 'audio/wav'),
  );
  $('download-mid').addEventListener('click', () =>
    download(page.engine.midi(page.result.module), `${baseName()}.mid`, 'audio/midi'),
  );
  $('share').addEventListener('click', async () => {
    const hash = await scoreToHash(page.view.state.doc.toString(), page.name);
    window.history.replaceState(null, '', hash);
    const note = $('share-note');
    try {
      await navigator.clipboard.writeText(location.href);
      note.textContent = 'Link copied';
    } catch {
      note.textContent = 'Link in the address bar';
    }
    setTimeout(() => (note.textContent = ''), 2500);
  });
  $('open-file').addEventListener('change', (e) => takeFiles(e.target.files));
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && e.key === 'Enter') {
      e.preventDefault();
      if (page.playing) stop();
      else play(e.shiftKey ? barTickAtCursor() : 0);
    }
  });
  window.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    takeFiles(e.dataTransfer.files);
  });
  window.addEventListener('resize', () => page.rolled && showRoll(page.rolled));
  $('roll-scroller').addEventListener('scroll', () => showRollStretch(), { passive: true });
  document.body.classList.add('ready');
}

start().catch((error) => {
  $('status').textContent = `The page could not start: ${error.message}`;
  $('status').className = 'bad';
  throw error;
});
