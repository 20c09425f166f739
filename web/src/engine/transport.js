// Playback: the audio context and the worklet playing the compiled module;
// where the music is, told to the views.
import { SAMPLE_RATE } from './wasm.js';
import { tellViews } from '../views/registry.js';

let audio = null; // {context, analyser}
let node = null;

export async function audioOut() {
  if (audio) return audio;
  let context;
  try {
    context = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
  } catch {
    context = new AudioContext(); // the worklet resamples
  }
  await context.audioWorklet.addModule('worklet.js');
  const analyser = context.createAnalyser();
  analyser.fftSize = 512; // about 10 ms: level() follows a stop closely
  analyser.connect(context.destination);
  audio = { context, analyser };
  return audio;
}

// The module tick playing now, at the core's clock.
export function playingTick(session) {
  if (!session.timeline) return 0;
  return session.fromTick + session.timeline.secondsToTick(session.frame / SAMPLE_RATE);
}

export async function play(session, fromTick = 0) {
  const module = session.result?.module;
  if (!module) return false;
  const { context, analyser } = await audioOut();
  stop(session);
  const playing = new AudioWorkletNode(context, 'melodine-player', {
    numberOfInputs: 0,
    outputChannelCount: [2],
    processorOptions: { wasm: session.wasmModule, module, fromTick },
  });
  playing.connect(analyser);
  node = playing;
  session.fromTick = fromTick;
  session.frame = 0;
  session.playing = true;
  playing.port.onmessage = (e) => {
    if (playing !== node) return;
    session.frame = e.data.frame;
    if (e.data.finished) finished(session);
    else tellViews('position', playingTick(session), session);
  };
  await context.resume();
  tellViews('started', session);
  return true;
}

// Instrument `index` of the music playing sounds as `set` from its next note.
export function setPlayingInstrument(index, set) {
  node?.port.postMessage({ type: 'instrument', index, set });
}

export function stop(session) {
  const playing = node;
  if (!playing) return;
  playing.port.postMessage({ type: 'stop' });
  // The sequencer fades out within 5 ms; then the node goes.
  setTimeout(() => playing.disconnect(), 60);
  node = null;
  finished(session);
}

function finished(session) {
  session.playing = false;
  tellViews('stopped', session);
}

// The loudest sample of the last 10 ms at the output.
export function level() {
  if (!audio) return 0;
  const samples = new Float32Array(audio.analyser.fftSize);
  audio.analyser.getFloatTimeDomainData(samples);
  let peak = 0;
  for (const s of samples) peak = Math.max(peak, Math.abs(s));
  return peak;
}

export const outputRate = () => audio?.context.sampleRate ?? null;
