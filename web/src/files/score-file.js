// The score in hand as a file: its name (untitled.ftm until it has one),
// the text it was opened or last saved with (what "unsaved" is measured
// against), its encoding, where Save writes it, and its draft kept as it
// is typed.
import { download } from './downloads.js';
import { newDraftId, saveDraft } from './drafts.js';
import { encodeScore, fitsLatin1, LATIN1, UTF8 } from './encoding.js';
import { showProblem } from '../views/messages.js';
import { fileText } from '../editor/line-endings.js';

export const UNTITLED = 'untitled.ftm';
const DRAFT_DELAY_MS = 400;

let draftTimer = 0;

// A name the user typed, as a score's file name: no directory, .ftm added
// when it has no extension, untitled.ftm when blank.
export function scoreFileName(typed) {
  const name = typed.trim().replace(/^.*[\\/]/, '');
  if (!name) return UNTITLED;
  return /\.[^.]+$/.test(name) ? name : `${name}.ftm`;
}

export const isDirty = (session) => fileText(session.view.state) !== session.savedText;

function draftOf(session) {
  return {
    id: session.draftId,
    name: session.name,
    encoding: session.encoding,
    handle: session.fileHandle,
    text: fileText(session.view.state),
    opened: session.savedText,
    instruments: [...session.dropped],
  };
}

export function keepDraft(session) {
  clearTimeout(draftTimer);
  draftTimer = 0;
  return saveDraft(draftOf(session)).catch((error) =>
    showProblem(`The draft could not be kept in the browser: ${error.message}.`),
  );
}

// Whether an edit emptied the editor or replaced all of its text (select
// all, then type or paste): what is there now is a new score.
function startsAfresh(update) {
  if (update.state.doc.length === 0) return true;
  let all = false;
  const before = update.startState.doc.length;
  update.changes.iterChangedRanges((fromA, toA) => (all ||= before > 0 && fromA === 0 && toA === before));
  return all;
}

// After an edit: a new score is untitled.ftm until it is named; the draft
// is kept a moment after the typing stops.
export function scoreEdited(session, update, onRenamed) {
  // What is there now is a new score, with a draft of its own.
  if (startsAfresh(update) && (session.name !== UNTITLED || session.savedText !== '')) {
    session.name = UNTITLED;
    session.fileHandle = null;
    session.encoding = UTF8;
    session.draftId = newDraftId();
    session.savedText = '';
    onRenamed();
  }
  clearTimeout(draftTimer);
  draftTimer = setTimeout(() => keepDraft(session), DRAFT_DELAY_MS);
}

// Keeps the draft at once if one is due (the page is being left).
export function flushDraft(session) {
  if (draftTimer) keepDraft(session);
}

// Save: back into the file it came from where the browser allows it (File
// System Access), else a download of it.
// The score's bytes as Save writes them: in the encoding it was read in.
export function scoreBytes(session) {
  const text = fileText(session.view.state);
  if (session.encoding === LATIN1 && !fitsLatin1(text)) {
    showProblem(`${session.name} was read as Latin-1 and now holds characters Latin-1 has not: it is saved as UTF-8.`);
    session.encoding = UTF8;
  }
  return encodeScore(text, session.encoding);
}

// Whether the browser lets the page write into the handle (asked again
// after a reload).
async function mayWrite(handle) {
  if (!handle.queryPermission) return true;
  if ((await handle.queryPermission({ mode: 'readwrite' })) === 'granted') return true;
  return (await handle.requestPermission({ mode: 'readwrite' })) === 'granted';
}

export async function saveScore(session) {
  const text = fileText(session.view.state);
  try {
    if (session.fileHandle && !(await mayWrite(session.fileHandle))) session.fileHandle = null;
    if (!session.fileHandle && window.showSaveFilePicker)
      session.fileHandle = await window.showSaveFilePicker({
        suggestedName: session.name,
        types: [{ description: 'Score', accept: { 'text/plain': ['.ftm', '.FTM'] } }],
      });
    if (session.fileHandle) {
      const writable = await session.fileHandle.createWritable();
      await writable.write(scoreBytes(session));
      await writable.close();
      session.name = session.fileHandle.name;
    } else download(scoreBytes(session), session.name, 'text/plain');
  } catch (error) {
    if (error?.name === 'AbortError') return false; // the user closed the picker
    showProblem(`${session.name} could not be saved: ${error.message}.`);
    return false;
  }
  session.savedText = text;
  await keepDraft(session);
  return true;
}
