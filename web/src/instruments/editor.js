// The instrument editor: every field of an instrument file as a control
// with its range (the table comes from the WebAssembly, src/instrument),
// the envelopes, the connection and the waveforms drawn, each change heard
// at once on the editor's keyboard and, while the score plays, in the music
// from the next note on. Save downloads the .TMB and its text form, keeps
// it with the draft, and the score compiles with it.
import { createEngine } from '../engine/wasm.js';
import { audioOut, setPlayingInstrument } from '../engine/transport.js';
import { download } from '../files/downloads.js';
import { showProblem } from '../views/messages.js';
import { FILE_BYTES, fieldValue, headerName, newInstrument, registerSet, withField, withName } from './fields.js';
import { Keyboard, noteName } from './keyboard.js';
import { connectionPicture, envelopePicture, waveformPicture } from './pictures.js';
import { useInstrument } from './list.js';

const PREVIEW_NOTE = 60;
const PREVIEW_MS = 450;

let engine = null; // the main thread's own, for the text form
let fields = null;
let panel = null;
let keyboard = null;
let keys = null; // the worklet node of the keyboard
const state = { open: false, fileName: '', bytes: null, saved: null, lastNote: null, midi: '', returnFocus: null };

export const instrumentEditorState = () => ({
  open: state.open,
  fileName: state.fileName,
  bytes: state.bytes ? [...state.bytes] : null,
  lastNote: state.lastNote,
  held: keyboard ? [...keyboard.held.keys()] : [],
  midi: state.midi,
});

const baseName = (fileName) => fileName.replace(/\.tmb$/i, '').toUpperCase();

function element(tag, props = {}, ...children) {
  const el = Object.assign(document.createElement(tag), props);
  el.append(...children);
  return el;
}

async function keysNode(session) {
  if (keys) return keys;
  const { context, analyser } = await audioOut();
  keys = new AudioWorkletNode(context, 'melodine-keys', {
    numberOfInputs: 0,
    outputChannelCount: [2],
    processorOptions: { wasm: session.wasmModule },
  });
  keys.connect(analyser);
  return keys;
}

async function playNote(session, note, velocity) {
  const node = await keysNode(session);
  if (velocity > 0) {
    node.port.postMessage({ type: 'instrument', set: registerSet(state.bytes) });
    state.lastNote = { note, velocity };
  }
  node.port.postMessage({ type: 'note', note, velocity });
  node.context.resume();
}

// The change reaches the keyboard and the music playing at once.
function sendSound(session) {
  keys?.port.postMessage({ type: 'instrument', set: registerSet(state.bytes) });
  if (!session.playing) return;
  const name = baseName(state.fileName);
  (session.result?.instruments ?? []).forEach((n, i) => n === name && setPlayingInstrument(i, registerSet(state.bytes)));
}

let previewTimer = null;
function preview(session) {
  if (keyboard.held.size > 0 || session.playing) return;
  clearTimeout(previewTimer);
  playNote(session, PREVIEW_NOTE, 100);
  previewTimer = setTimeout(() => playNote(session, PREVIEW_NOTE, 0), PREVIEW_MS);
}

function control(field, onInput) {
  const value = fieldValue(state.bytes, field);
  let input;
  if (field.kind === 'number') {
    input = element('input', { type: 'range', min: 0, max: field.high, step: 1, value });
  } else if (field.kind === 'flag') {
    input = element('input', { type: 'checkbox', checked: value === 1 });
  } else {
    input = element('select', {}, ...field.choices.map((c, i) => new Option(c, String(i), false, i === value)));
  }
  input.dataset.key = field.key;
  input.setAttribute('aria-label', `${field.key}, ${field.range}`);
  const shown = element('output', { textContent: field.kind === 'number' ? String(value) : '' });
  const read = () => (input.type === 'checkbox' ? Number(input.checked) : Number(input.value));
  input.addEventListener('input', () => {
    shown.textContent = field.kind === 'number' ? String(read()) : '';
    onInput(field, read(), false);
  });
  input.addEventListener('change', () => onInput(field, read(), true));
  const label = element('label', { className: `field ${field.kind}`, title: `${field.meaning} (${field.range})` });
  label.append(element('span', { textContent: field.name.replaceAll('_', ' ') }), input, shown);
  return label;
}

function operatorValues(op) {
  const values = {};
  for (const f of fields.filter((f) => f.op === op)) values[f.name] = f.kind === 'choice' ? f.choices[fieldValue(state.bytes, f)] : fieldValue(state.bytes, f);
  return values;
}

// The drawings follow the fields.
function redraw() {
  for (const op of ['modulator', 'carrier']) {
    const v = operatorValues(op);
    panel.querySelector(`.wave-${op}`).replaceChildren(waveformPicture(fields.find((f) => f.key === `${op}.waveform`).choices.indexOf(v.waveform), v.waveform));
    const levels = engine.instrumentEnvelope(registerSet(state.bytes), op === 'modulator' ? 0 : 1);
    panel.querySelector(`.env-${op}`).replaceChildren(envelopePicture(levels, op));
  }
  const get = (key) => fieldValue(state.bytes, fields.find((f) => f.key === key));
  panel.querySelector('.connection').replaceChildren(connectionPicture(get('connection') ? 'additive' : 'fm', get('feedback')));
  const text = panel.querySelector('.text-form');
  if (document.activeElement !== text) text.value = engine.instrumentText(state.bytes);
  panel.querySelector('.unsaved').hidden = state.saved !== null && state.bytes.every((b, i) => b === state.saved[i]);
}

function buildFields(session) {
  const onInput = (field, value, committed) => {
    state.bytes = withField(state.bytes, field, value);
    sendSound(session);
    redraw();
    if (committed) preview(session);
  };
  const group = (op, title) => {
    const box = element('fieldset', { className: `operator ${op || 'voice'}` }, element('legend', { textContent: title }));
    if (op) box.append(element('div', { className: `picture wave-${op}` }), element('div', { className: `picture env-${op}` }));
    else box.append(element('div', { className: 'picture connection' }));
    for (const f of fields.filter((f) => f.op === op)) box.append(control(f, onInput));
    return box;
  };
  panel.querySelector('.fields').replaceChildren(group('', 'Voice'), group('modulator', 'Modulator'), group('carrier', 'Carrier'));
}

// The text form as typed: when it reads, the controls and the sound follow;
// otherwise its errors are listed by line.
function takeText(session, text) {
  const parsed = engine.instrumentParse(text);
  const list = panel.querySelector('.text-errors');
  list.replaceChildren(
    ...(parsed.errors ?? []).map((e) => element('li', { textContent: `${e.line ? `line ${e.line}: ` : ''}${e.message}` })),
  );
  if (!parsed.bytes) return;
  state.bytes = parsed.bytes;
  panel.querySelector('.name').value = headerName(state.bytes);
  buildFields(session);
  sendSound(session);
  redraw();
}

async function save(session, onSaved) {
  // A name [INS=NAME] can give: letters, digits, '_' and '-', eight at most.
  const typed = baseName(panel.querySelector('.file-name').value).replace(/[^A-Z0-9_-]/g, '').slice(0, 8);
  const fileName = `${typed || 'NEW'}.TMB`;
  panel.querySelector('.file-name').value = baseName(fileName);
  state.fileName = fileName;
  download(state.bytes, fileName, 'application/octet-stream');
  download(engine.instrumentText(state.bytes), fileName.replace(/\.TMB$/, '.txt'), 'text/plain');
  if (await useInstrument(session, fileName, state.bytes)) {
    state.saved = state.bytes.slice();
    redraw();
    onSaved();
  }
}

export function closeInstrumentEditor(session) {
  if (!state.open) return;
  keyboard.releaseAll();
  // What was not saved leaves the music as the score has it.
  if (state.saved) {
    state.bytes = state.saved;
    sendSound(session);
  }
  state.open = false;
  panel.hidden = true;
  state.returnFocus?.focus?.();
}

function onKey(e, isDown) {
  if (!state.open) return;
  const target = e.target;
  const typing = target.closest?.('.cm-editor') || (target.tagName === 'INPUT' && target.type === 'text');
  if (typing || !keyboard.key(e, isDown)) return;
  e.preventDefault();
  panel.querySelector('.octave').textContent = `octave ${keyboard.octave} (${noteName(keyboard.base)})`;
}

function buildPanel(session, onSaved) {
  panel = element('section', { id: 'instrument-editor', hidden: true, tabIndex: -1 });
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-label', 'Instrument editor');
  panel.innerHTML = `
    <div class="ie-head">
      <h2>Instrument</h2>
      <label>File <input class="file-name" spellcheck="false" maxlength="8" autocomplete="off"></label>.TMB
      <label>Name <input class="name" spellcheck="false" maxlength="36" autocomplete="off"></label>
      <span class="unsaved">unsaved</span>
      <button type="button" class="save primary">Save</button>
      <button type="button" class="close" aria-label="Close the instrument editor">✕</button>
    </div>
    <div class="fields"></div>
    <div class="keys-dock"><div class="ie-keys">
      <button type="button" class="octave-down" aria-label="Octave down">−</button>
      <span class="octave"></span>
      <button type="button" class="octave-up" aria-label="Octave up">+</button>
      <span class="hint">Play with the mouse, keys Z–M and Q–I, or a MIDI keyboard.</span>
      <span class="midi-status"></span>
    </div>
    <div class="piano"></div></div>
    <details class="text-details"><summary>Text form</summary>
      <textarea class="text-form" spellcheck="false" aria-label="The instrument as text, one field a line"></textarea>
      <ul class="text-errors" aria-live="polite"></ul>
    </details>`;
  document.body.append(panel);
  keyboard = new Keyboard(panel.querySelector('.piano'), (note, velocity) => playNote(session, note, velocity));
  const octave = () => (panel.querySelector('.octave').textContent = `octave ${keyboard.octave} (${noteName(keyboard.base)})`);
  octave();
  panel.querySelector('.octave-down').onclick = () => (keyboard.setOctave(keyboard.octave - 1), octave());
  panel.querySelector('.octave-up').onclick = () => (keyboard.setOctave(keyboard.octave + 1), octave());
  panel.querySelector('.save').onclick = () => save(session, onSaved);
  panel.querySelector('.close').onclick = () => closeInstrumentEditor(session);
  panel.querySelector('.text-form').addEventListener('input', (e) => takeText(session, e.target.value));
  panel.querySelector('.name').addEventListener('input', (e) => {
    state.bytes = withName(state.bytes, e.target.value);
    redraw();
  });
  document.addEventListener('keydown', (e) => (e.key === 'Escape' && state.open ? closeInstrumentEditor(session) : onKey(e, true)));
  document.addEventListener('keyup', (e) => onKey(e, false));
  keyboard.listenToMidi((text) => {
    state.midi = text;
    panel.querySelector('.midi-status').textContent = text;
  });
}

// Opens the instrument of `fileName` ("FLUTE.TMB"): the one the compiler
// has, or a new one of that name.
export async function openInstrumentEditor(session, fileName, { onSaved = () => {} } = {}) {
  engine ??= await createEngine(session.wasmModule);
  fields ??= engine.instrumentFields();
  if (!panel) buildPanel(session, onSaved);
  const known = session.engine.instruments.get(fileName.toUpperCase());
  state.fileName = fileName.toUpperCase();
  state.bytes = known && known.length >= FILE_BYTES ? Uint8Array.from(known) : newInstrument(baseName(fileName));
  state.saved = known ? state.bytes.slice() : null;
  if (known && known.length < FILE_BYTES) showProblem(`${fileName} is too short to be an instrument; a new one is open in its place.`);
  panel.querySelector('.file-name').value = baseName(fileName);
  panel.querySelector('.name').value = headerName(state.bytes);
  buildFields(session);
  redraw();
  if (!state.open) state.returnFocus = document.activeElement;
  state.open = true;
  panel.hidden = false;
  // Keys then play the instrument; Tab goes on to its controls.
  panel.focus({ preventScroll: true });
  sendSound(session);
}
