// The main thread's side of the engine: every call is a message to a Web
// Worker and a promise of its answer.
//
//   const engine = await EngineClient.start(wasmModule);
//   engine.compile(text, name)   the latest edit's result, or null when a
//                                newer edit overtook it before it ran
//   engine.compileOnce(text, name)   a compile apart from the edits
//   engine.roll(module, name)    the roll's layout; engine.stretch(from, to)
//                                its SVG for a stretch of the time axis
//   engine.staff(text, name, measuresEach)   the staff of a text, as ABC
//   engine.midi(module), engine.render(module, seconds)
//   engine.wav(module, {expectedFrames, maxBytes, onProgress})  a Blob
//   engine.words(), engine.outline(bytes)   the language server's words
//                                and its reading of a score
//   engine.cancelJobs()          ends the downloads under way
//   engine.cancelCompile()       ends the compile under way (its caller
//                                gets Cancelled) on a fresh worker
//   engine.addInstrument(name, bytes)
//
// The compiler and the roll live in one long-lived worker; each download
// gets a worker of its own, so that cancelling it ends nothing else.
const WORKER_URL = 'engine-worker.js';

export class Cancelled extends Error {
  constructor() {
    super('cancelled');
    this.name = 'Cancelled';
  }
}

class WorkerLink {
  constructor(wasm) {
    this.worker = new Worker(WORKER_URL, { type: 'module' });
    this.pending = new Map();
    this.next = 1;
    this.worker.onmessage = ({ data }) => this.answer(data);
    this.worker.onerror = (e) => this.fail(new Error(e.message || 'the engine worker failed'));
    this.ready = this.call('init', { wasm });
  }

  answer({ id, value, error, progress }) {
    const request = this.pending.get(id);
    if (!request) return;
    if (progress !== undefined) return request.onProgress?.(progress);
    this.pending.delete(id);
    if (error !== undefined) request.reject(new Error(error));
    else request.resolve(value);
  }

  call(op, args = {}, { transfer = [], onProgress } = {}) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress });
      this.worker.postMessage({ id, op, ...args }, transfer);
    });
  }

  fail(error) {
    for (const request of this.pending.values()) request.reject(error);
    this.pending.clear();
  }

  end() {
    this.worker.terminate();
    this.fail(new Cancelled());
  }
}

export class EngineClient {
  static async start(wasm) {
    const client = new EngineClient(wasm);
    await client.main.ready;
    return client;
  }

  constructor(wasm) {
    this.wasm = wasm;
    this.main = new WorkerLink(wasm);
    this.jobs = new Set();
    this.queued = null; // the edit waiting for the compile under way
    this.compiling = false;
    this.instruments = new Map(); // for a worker started afresh
  }

  addInstrument(name, bytes) {
    this.instruments.set(name.toUpperCase(), bytes);
    return this.main.call('instrument', { name, bytes });
  }

  // A worker whose WebAssembly failed mid-call may hold broken state: the
  // next call goes to a fresh one.
  async restartMain() {
    this.main.end();
    this.main = new WorkerLink(this.wasm);
    for (const [name, bytes] of this.instruments) this.main.call('instrument', { name, bytes });
    await this.main.ready;
  }

  async mainCall(op, args) {
    try {
      return await this.main.call(op, args);
    } catch (error) {
      if (!(error instanceof Cancelled)) await this.restartMain();
      throw error;
    }
  }

  // At most one compile runs and one waits: an edit made meanwhile takes
  // the waiting one's place, and the place's earlier caller gets null. A
  // running compile is not ended for a newer edit: the edit waits one
  // compile at most, where ending it at each key would show nothing at all
  // of a score that takes longer to compile than the pause between keys.
  // The user's Cancel ends it (cancelCompile).
  // `text` may be a function giving the text, called only when the compile
  // starts: a long score is not copied out of the editor at every key.
  compile(text, name, encoding) {
    return new Promise((resolve, reject) => {
      this.queued?.resolve(null);
      this.queued = { text, name, encoding, resolve, reject };
      if (!this.compiling) this.runCompile();
    });
  }

  async runCompile() {
    const job = this.queued;
    if (!job) return;
    this.queued = null;
    this.compiling = true;
    try {
      const text = typeof job.text === 'function' ? job.text() : job.text;
      job.resolve(await this.mainCall('compile', { text, name: job.name, encoding: job.encoding }));
    } catch (error) {
      job.reject(error);
    } finally {
      this.compiling = false;
      this.runCompile();
    }
  }

  // A compile is ended with its worker; a fresh one, given the same
  // instruments, takes the edits after it.
  async cancelCompile() {
    if (!this.compiling) return false;
    await this.restartMain();
    return true;
  }

  // One compile of a text apart from the editor's edits.
  compileOnce(text, name) {
    return this.mainCall('compile', { text, name });
  }

  // Whether an edit is waiting to be compiled (a result in hand is stale).
  get behind() {
    return this.queued !== null;
  }

  // `bars`: [number, tick] of the bars as written, for the bar lines.
  roll(module, name, bars = []) {
    return this.mainCall('roll', { module, name, bars });
  }
  // A stretch asked while a compile is cancelled is drawn again after it.
  stretch(from, to) {
    return this.main.call('stretch', { from, to }).catch((error) => {
      if (error instanceof Cancelled) return '';
      throw error;
    });
  }
  rollSvg(module, name) {
    return this.main.call('rollSvg', { module, name });
  }
  // The staff of a text: ABC systems of `measuresEach` measures.
  staff(text, name, measuresEach) {
    return this.mainCall('staff', { text, name, measuresEach });
  }

  // The language's vocabulary, and the server's reading of a score.
  words() {
    return this.mainCall('words', {});
  }
  outline(bytes) {
    return this.mainCall('outline', { bytes });
  }

  midi(module) {
    return this.job('midi', { module });
  }
  render(module, seconds) {
    return this.job('render', { module, seconds });
  }
  wav(module, { expectedFrames, maxBytes, onProgress }) {
    return this.job('wav', { module, expectedFrames, maxBytes }, onProgress);
  }

  async job(op, args, onProgress) {
    const link = new WorkerLink(this.wasm);
    this.jobs.add(link);
    try {
      await link.ready;
      return await link.call(op, args, { onProgress });
    } finally {
      this.jobs.delete(link);
      link.worker.terminate();
    }
  }

  cancelJobs() {
    for (const link of this.jobs) link.end();
    this.jobs.clear();
  }
}
