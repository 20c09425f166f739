// The downloads: the module at once, the MIDI and the WAV made in a worker
// of their own, with their progress shown and a Cancel; every failure said
// in words beside the messages.
import { Cancelled } from '../engine/client.js';
import { SAMPLE_RATE } from '../engine/wasm.js';
import { BYTES_PER_SECOND, megabytes } from '../engine/wav.js';
import { baseName, download, moduleName } from './downloads.js';
import { clearProblem, showProblem } from '../views/messages.js';
import { $ } from '../session.js';

// A WAV the page makes in memory; longer music is melo render's work.
export const MAX_WAV_BYTES = 500e6;

function duration(seconds) {
  const s = Math.round(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h ? `${h} h ${m} min` : m ? `${m} min ${s % 60} s` : `${s} s`;
}

// The music's length in seconds, at the core's clock.
function musicSeconds(session) {
  return session.timeline.tickToSeconds(session.timeline.unitsToTick(session.result.end));
}

// Refused: a WAV too large to make in the page, said with its size and why.
export function wavRefusal(seconds) {
  const bytes = 44 + seconds * BYTES_PER_SECOND;
  if (bytes <= MAX_WAV_BYTES) return null;
  const most = MAX_WAV_BYTES / BYTES_PER_SECOND;
  return (
    `No WAV made: ${duration(seconds)} of sound makes a ${megabytes(bytes)} file, and the page makes WAVs ` +
    `up to ${megabytes(MAX_WAV_BYTES)} (${duration(most)}) in the browser's memory. ` +
    'Use melo render, or orkplay -o, for longer music.'
  );
}

async function runJob(session, file, work) {
  const panel = $('job');
  $('job-text').textContent = `Making ${file}…`;
  $('job-progress').value = 0;
  $('job-progress').removeAttribute('value');
  panel.hidden = false;
  clearProblem();
  try {
    return await work((fraction) => ($('job-progress').value = fraction));
  } catch (error) {
    if (error instanceof Cancelled) showProblem(`${file} was not made: cancelled.`);
    else showProblem(`${file} could not be made: ${error.message}.`);
    return null;
  } finally {
    panel.hidden = true;
  }
}

export function downloadModule(session) {
  download(session.result.module, moduleName(session.name), 'application/octet-stream');
}

export async function downloadMidi(session) {
  const module = session.result.module;
  const name = `${baseName(session.name)}.mid`;
  const bytes = await runJob(session, name, () => session.engine.midi(module));
  if (bytes) download(bytes, name, 'audio/midi');
}

export async function downloadWav(session) {
  const module = session.result.module;
  const seconds = musicSeconds(session);
  const refused = wavRefusal(seconds);
  if (refused) {
    clearProblem();
    return showProblem(refused);
  }
  const name = `${baseName(session.name)}.wav`;
  const blob = await runJob(session, name, (onProgress) =>
    session.engine.wav(module, { expectedFrames: seconds * SAMPLE_RATE, maxBytes: MAX_WAV_BYTES, onProgress }),
  );
  if (blob) download(blob, name, 'audio/wav');
}

export function showJobs(session) {
  $('job-cancel').addEventListener('click', () => session.engine.cancelJobs());
}
