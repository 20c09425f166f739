// The playground page's wiring: the engine's worker, the editor, the views
// and the page's controls, and the window.melodine handle. What each part
// does lives in its own module:
//   editor/      the editor, the score language, places, the sounding notes
//   engine/      the worker (compile, roll, downloads), its client, the
//                worklet and the transport
//   views/       messages, status, roll, transport; registry.js lets a new
//                view hear of compiles and of the music playing
//   instruments/ the instrument list and the instrument editor
//   files/       downloads, share links
import { bundledExamples, bundledInstruments } from 'bundled';

import { createEditor, loadText, markDiagnostics } from './editor/editor.js';
import { barTickAtCursor } from './editor/cursor-bar.js';
import { followView, wireFollow } from './editor/follow.js';
import { highlightLetters } from './editor/reading.js';
import { fileText } from './editor/line-endings.js';
import { Cancelled, EngineClient } from './engine/client.js';
import { makeTimeline } from './engine/timeline.js';
import { level, outputRate, play, playingTick, stop } from './engine/transport.js';
import { noteCount, unpackNotes } from './engine/wasm.js';
import { registerView, tellViews } from './views/registry.js';
import { clearProblem, messagesView, showProblem } from './views/messages.js';
import { statusView } from './views/status.js';
import { rollView } from './views/roll.js';
import { staffCursor, staffView } from './views/staff.js';
import { transportView } from './views/transport.js';
import { addInstrument, instrumentChoices, showInstruments, useInstrument } from './instruments/list.js';
import { gmNames, isGmIndex } from './instruments/gm-index.js';
import { scoreKnowledge } from './editor/language.js';
import { describeNote, noteAt } from './editor/notes.js';
import { instrumentEditorState, openInstrumentEditor } from './instruments/editor.js';
import { watchInstrumentClicks } from './instruments/ins-click.js';
import { loadInstruments, newDraftId, openDraft, recentDrafts } from './files/drafts.js';
import { decodeScore, UTF8 } from './files/encoding.js';
import { flushDraft, isDirty, keepDraft, saveScore, scoreEdited, scoreFileName, UNTITLED } from './files/score-file.js';
import { downloadWav, downloadMidi, downloadModule, showJobs } from './files/jobs.js';
import { scoreFromHash, scoreToHash, shareScore } from './files/share.js';
import { $, session } from './session.js';

export { registerView } from './views/registry.js';
export { session } from './session.js';

// ---- compiling

// Compiles the editor's text; resolves once its result is shown (or at
// once with null when a later edit overtook it).
async function compileNow() {
  const started = performance.now();
  // A long score takes a while: say so while it compiles, with a Cancel.
  const slow = setTimeout(() => {
    $('status').replaceChildren('compiling…');
    $('status').className = '';
    $('compile-cancel').hidden = false;
  }, 300);
  let result;
  try {
    result = await session.engine.compile(() => fileText(session.view.state), session.name, session.encoding);
  } catch (error) {
    if (error instanceof Cancelled) {
      if (session.engine.behind) return null;
      // The fresh worker makes the roll of the result shown again.
      rollView.rolled = null;
      if (session.result) await Promise.all(tellViews('compiled', session.result, session));
      $('status').replaceChildren('compile cancelled');
      $('status').className = '';
      showProblem('The compile was cancelled; the messages and the roll are of the last score it finished.');
      return null;
    }
    showProblem(`The compiler stopped on this score (${error.message}); the messages and the roll are of the last score it finished.`);
    return null;
  } finally {
    clearTimeout(slow);
    if (!session.engine.compiling) $('compile-cancel').hidden = true;
  }
  if (!result || session.engine.behind) return null;
  result.noteCount = noteCount(result.notes);
  session.result = result;
  session.timeline = makeTimeline(result);
  markDiagnostics(session.view, result.diagnostics);
  await Promise.all(tellViews('compiled', result, session));
  session.compileMs = performance.now() - started;
  document.dispatchEvent(new CustomEvent('melodine-compiled'));
  return result;
}

// ---- files

async function takeFiles(files, handles = []) {
  clearProblem();
  let changed = false;
  for (const [i, file] of [...files].entries()) {
    if (/\.tmb$/i.test(file.name)) changed = (await addInstrument(session, file)) || changed;
    else if (/\.ftm$/i.test(file.name)) {
      const handle = handles[i]?.kind === 'file' ? handles[i] : null;
      const { text, encoding } = decodeScore(await file.arrayBuffer());
      await openScore(text, file.name, { handle, encoding });
    }
    else if (/\.txt$/i.test(file.name) && isGmIndex(await file.text()))
      session.gmNames = gmNames(await file.text());
    else
      showProblem(
        `${file.name} was not opened: the page opens .FTM scores and takes .TMB instruments, and this is neither.`,
      );
  }
  if (changed) {
    compileNow();
    keepDraft(session);
  }
}

// Not into the name field while it is being typed in (a Save finishing
// then would undo the typing).
function showName() {
  if (document.activeElement !== $('score-name')) $('score-name').value = session.name;
  document.title = `${session.name} · MELODINE playground`;
}

// The draft a score opened afresh goes on: a draft of the same name and
// text left untouched is taken again, else a new one.
async function draftIdFor(text, name) {
  const drafts = await recentDrafts().catch(() => []);
  return drafts.find((d) => d.name === name && d.text === text && d.opened === text)?.id ?? newDraftId();
}

// Opens a score with a history of its own. `savedText` is what "unsaved" is
// measured against: the text itself, unless a draft is restored.
async function openScore(text, name, { savedText = text, handle = null, encoding = UTF8, draftId = null } = {}) {
  session.draftId = draftId ?? (await draftIdFor(text, name));
  session.name = name;
  session.savedText = savedText;
  session.fileHandle = handle;
  session.encoding = encoding;
  stop(session);
  loadText(session.view, text);
  showName();
  const option = [...$('examples').options].find((o) => o.value === name);
  $('examples').value = option ? name : '';
  clearProblem();
  tellViews('opened', session);
  // What is open is what a reload brings back, and the first of the recent.
  keepDraft(session).then(showDrafts);
  return compileNow();
}

async function openDraftRecord(draft) {
  for (const { name, bytes } of await loadInstruments(draft.instruments ?? []))
    await useInstrument(session, name, bytes, { keep: false });
  return openScore(draft.text, draft.name, {
    savedText: draft.opened ?? draft.text,
    handle: draft.handle ?? null,
    encoding: draft.encoding ?? UTF8,
    draftId: draft.id,
  });
}

const draftTime = new Intl.DateTimeFormat(undefined, { dateStyle: 'short', timeStyle: 'short' });
const draftLabel = (d) => `${d.name} · ${draftTime.format(d.savedAt)}`;

async function showDrafts() {
  const group = $('drafts-group');
  const drafts = await recentDrafts().catch(() => []);
  group.replaceChildren(...drafts.map((d) => new Option(draftLabel(d), `draft:${d.id}`)));
  group.hidden = drafts.length === 0;
}

// What the page opens on: a shared link, else the draft open when the page
// was left, else ode.ftm. A broken link opens nothing in its place.
async function firstScore() {
  if (location.hash.startsWith('#score=')) {
    try {
      const shared = await scoreFromHash(location.hash);
      return openScore(shared.score, shared.name);
    } catch (error) {
      await openScore('', UNTITLED);
      showProblem(`The shared link is broken (${error.message}); nothing was opened from it.`);
      return;
    }
  }
  const draft = await openDraft().catch(() => null);
  if (draft) return openDraftRecord(draft);
  return openScore(bundledExamples['ode.ftm'], 'ode.ftm');
}

// Play, with whatever stops the sound from starting said in words.
function playFrom(tick) {
  return play(session, tick).catch((error) => showProblem(`The music could not start: ${error.message}.`));
}

function edited(update) {
  scoreEdited(session, update, showName);
  compileNow();
}

async function save() {
  if (await saveScore(session)) showName();
  showDrafts();
}

// Open…: with the browser's file picker where it hands over the files
// themselves (so Save writes back into them), else the file input.
async function openFiles() {
  if (!window.showOpenFilePicker) return $('open-file').click();
  let handles;
  try {
    handles = await window.showOpenFilePicker({
      multiple: true,
      types: [{ description: 'Scores and instruments', accept: { 'text/plain': ['.ftm', '.FTM', '.tmb', '.TMB', '.txt'] } }],
      excludeAcceptAllOption: false,
    });
  } catch (error) {
    if (error?.name !== 'AbortError') showProblem(`No file was opened: ${error.message}.`);
    return;
  }
  takeFiles(await Promise.all(handles.map((h) => h.getFile())), handles);
}

// ---- the automation handle, for tests and benchmarks

async function compileForHandle(scoreText, name = 'SCORE.FTM') {
  const r = await session.engine.compileOnce(scoreText, name);
  return {
    diagnostics: r.diagnostics.map(({ number, severity, line, bar, column, voice, text, shown, voiceMessage }) => ({
      number,
      severity,
      line,
      bar,
      column,
      voice,
      text,
      shown,
      voiceMessage,
    })),
    hints: r.hints,
    bars: r.bars,
    grid: r.grid,
    module: r.module,
    notes: unpackNotes(r.notes),
  };
}

function exposeHandle() {
  window.melodine = {
    compile: compileForHandle,
    render: (moduleBytes, seconds) => session.engine.render(moduleBytes, seconds),
    rollSvg: (moduleBytes, name) => session.engine.rollSvg(moduleBytes, name),
    play: () => play(session, 0),
    playFromCursor: () => play(session, barTickAtCursor(session)),
    stop: () => stop(session),
    state() {
      const r = session.result;
      return {
        name: session.name,
        score: fileText(session.view.state),
        playing: session.playing,
        seconds: session.timeline ? session.timeline.tickToSeconds(playingTick(session)) : 0,
        fromTick: session.fromTick ?? 0,
        level: level(),
        sampleRate: outputRate(),
        diagnostics: r ? r.diagnostics.length : 0,
        errors: r ? r.diagnostics.filter((d) => d.severity === 'error').length : 0,
        hasModule: !!r?.module,
        compileMs: session.compileMs,
      };
    },
    describeNoteAt(line, column) {
      const note = noteAt(session, line, column);
      return note && describeNote(session, note);
    },
    view: session.view,
    staff: staffView,
    engine: session.engine,
    wasmModule: session.wasmModule,
    compileNow,
    openScore,
    keepDraft: () => keepDraft(session),
    highlightLetters,
    outlineLetters: (bytes) => session.engine.outline(bytes),
    dirty: () => isDirty(session),
    instrumentEditor: instrumentEditorState,
    examples: Object.keys(bundledExamples),
    shareLink: async () =>
      location.href.split('#')[0] + (await scoreToHash(fileText(session.view.state), session.name)),
  };
}

// ---- the controls

function wireControls() {
  const select = $('examples');
  select.addEventListener('change', async () => {
    const value = select.value;
    if (value.startsWith('draft:')) {
      const draft = (await recentDrafts()).find((d) => `draft:${d.id}` === value);
      if (draft) openDraftRecord(draft);
    } else if (value) openScore(bundledExamples[value], value);
  });
  $('new').addEventListener('click', () => openScore('', UNTITLED));
  $('open').addEventListener('click', openFiles);
  $('save').addEventListener('click', save);
  $('score-name').addEventListener('change', () => {
    session.name = scoreFileName($('score-name').value);
    $('score-name').value = session.name;
    session.fileHandle = null;
    showName();
    compileNow();
    keepDraft(session).then(showDrafts);
  });
  window.addEventListener('beforeunload', (e) => {
    flushDraft(session);
    if (isDirty(session)) e.preventDefault();
  });
  document.addEventListener('visibilitychange', () => document.hidden && flushDraft(session));
  $('play').addEventListener('click', () => playFrom(0));
  $('play-bar').addEventListener('click', () => playFrom(barTickAtCursor(session)));
  $('stop').addEventListener('click', () => stop(session));
  $('compile-cancel').addEventListener('click', () => {
    $('compile-cancel').hidden = true;
    session.engine.cancelCompile();
  });
  $('download-ork').addEventListener('click', () => downloadModule(session));
  $('download-wav').addEventListener('click', () => downloadWav(session));
  $('download-mid').addEventListener('click', () => downloadMidi(session));
  $('share').addEventListener('click', () => shareScore(session));
  $('open-file').addEventListener('change', (e) => takeFiles(e.target.files));
  watchInstrumentClicks(session.view);
  document.addEventListener('melodine-edit-instrument', (e) =>
    openInstrumentEditor(session, e.detail, {
      onSaved: () => {
        compileNow();
        keepDraft(session);
      },
    }),
  );
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 's') {
      e.preventDefault();
      save();
    } else if ((e.ctrlKey || e.metaKey) && e.key === 'Enter') {
      e.preventDefault();
      if (session.playing) stop(session);
      else playFrom(e.shiftKey ? barTickAtCursor(session) : 0);
    }
  });
  window.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  window.addEventListener('drop', async (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    // A score dropped where the browser hands over its file is saved back there.
    const handles = [...e.dataTransfer.items].map((item) => item.getAsFileSystemHandle?.() ?? null);
    const files = [...e.dataTransfer.files];
    await takeFiles(files, await Promise.all(handles.map((h) => h?.catch(() => null))));
  });
}

// ---- start

async function start() {
  const wasmBytes = await (await fetch('melodine.wasm')).arrayBuffer();
  session.wasmModule = await WebAssembly.compile(wasmBytes);
  session.engine = await EngineClient.start(session.wasmModule);
  session.playingTick = () => playingTick(session);
  await Promise.all(Object.entries(bundledInstruments).map(([n, b]) => session.engine.addInstrument(n, b)));

  const select = $('examples');
  const examples = Object.assign(document.createElement('optgroup'), { label: 'Examples' });
  for (const name of Object.keys(bundledExamples)) examples.append(new Option(name, name));
  select.append(examples, new Option('(your score)', ''));

  select.append(Object.assign(document.createElement('optgroup'), { id: 'drafts-group', label: 'Recent' }));
  session.words = await session.engine.words();
  session.view = createEditor($('editor'), {
    onChange: edited,
    extensions: [
      scoreKnowledge({
        words: () => session.words,
        instruments: () => instrumentChoices(session),
        noteAt: (line, column) => noteAt(session, line, column),
        describeNote: (note) => describeNote(session, note),
      }),
      staffCursor(session),
    ],
  });
  for (const view of [messagesView, statusView, rollView, staffView, followView, transportView]) registerView(view);
  rollView.start(session);
  staffView.start(session);
  wireFollow();
  showJobs(session);
  exposeHandle();
  showInstruments(session);
  wireControls();
  await firstScore();
  await showDrafts();
  document.body.classList.add('ready');
  keepForOffline();
}

// After this visit the page loads and works with no network (sw.js).
function keepForOffline() {
  if (!('serviceWorker' in navigator) || !location.protocol.startsWith('http')) return;
  navigator.serviceWorker
    .register('sw.js')
    .catch((error) => showProblem(`The page could not be kept for use offline: ${error.message}.`));
}

start().catch((error) => {
  $('status').textContent = `The page could not start: ${error.message}`;
  $('status').className = 'bad';
  throw error;
});
