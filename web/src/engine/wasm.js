// The project's WebAssembly behind plain JavaScript calls. The module has no
// glue of its own: it is instantiated here, the same way in the worker, in
// the audio worklet and in node.

export const SAMPLE_RATE = 49716; // the chip's own rate

// The few system calls the C library still makes: no environment, no
// files, standard output and error to the console. Anything else the module
// imports answers 0.
function systemCalls(memory) {
  const view = () => new DataView(memory().buffer);
  const ENOSYS = 52;
  const ESPIPE = 70;
  return {
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return 0;
    },
    environ_get: () => 0,
    fd_close: () => 0,
    fd_seek: () => ESPIPE,
    fd_write(fd, iovs, count, written) {
      const v = view();
      let text = '';
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const ptr = v.getUint32(iovs + 8 * i, true);
        const len = v.getUint32(iovs + 8 * i + 4, true);
        text += decoder.decode(new Uint8Array(memory().buffer, ptr, len));
        total += len;
      }
      if (fd === 1 || fd === 2) console.log(text.replace(/\n$/, ''));
      v.setUint32(written, total, true);
      return fd === 1 || fd === 2 ? 0 : ENOSYS;
    },
    __syscall_getcwd(buf, size) {
      if (size < 2) return -68; // ERANGE
      new Uint8Array(memory().buffer).set([47, 0], buf); // "/"
      return 2;
    },
    proc_exit(code) {
      throw new Error(`the WebAssembly module stopped (${code})`);
    },
  };
}

function importsFor(module, memory) {
  const calls = systemCalls(memory);
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') continue;
    imports[from] ??= {};
    imports[from][name] = calls[name] ?? (() => 0);
  }
  return imports;
}

// For the audio worklet, which must be ready before its first quantum.
export function createEngineSync(module) {
  let exports = null;
  const instance = new WebAssembly.Instance(module, importsFor(module, () => exports.memory));
  exports = instance.exports;
  exports._initialize?.();
  return new Engine(exports);
}

export async function createEngine(moduleOrBytes) {
  const module =
    moduleOrBytes instanceof WebAssembly.Module ? moduleOrBytes : await WebAssembly.compile(moduleOrBytes);
  let exports = null;
  const instance = await WebAssembly.instantiate(module, importsFor(module, () => exports.memory));
  exports = instance.exports;
  exports._initialize?.();
  return new Engine(exports);
}

// The audio worklet's scope has no TextEncoder or TextDecoder; it only
// decodes messages, which are ASCII.
const encoder = globalThis.TextEncoder ? new TextEncoder() : null;
const decoder = globalThis.TextDecoder
  ? new TextDecoder()
  : { decode: (bytes) => String.fromCharCode(...bytes) };

export class Engine {
  constructor(exports) {
    this.x = exports;
  }

  bytes() {
    return new Uint8Array(this.x.memory.buffer);
  }

  // Copies `data` into the module's memory; the caller frees it.
  put(data) {
    const ptr = this.x.malloc(Math.max(1, data.length));
    this.bytes().set(data, ptr);
    return ptr;
  }

  out() {
    const ptr = this.x.mw_out_data();
    return this.bytes().slice(ptr, ptr + this.x.mw_out_size());
  }

  // Runs `call(ptr, size)` on a copy of `data`; its out buffer, or throws
  // its message.
  withBytes(data, call) {
    const ptr = this.put(data);
    try {
      const status = call(ptr, data.length);
      if (status !== 0) throw new Error(decoder.decode(this.out()));
      return this.out();
    } finally {
      this.x.free(ptr);
    }
  }

  wav(moduleBytes) {
    return this.withBytes(moduleBytes, (p, n) => this.x.mw_module_wav(p, n));
  }

  midi(moduleBytes) {
    return this.withBytes(moduleBytes, (p, n) => this.x.mw_module_midi(p, n));
  }

  // `bars`: [number, tick] of each bar as written (the compile's grid);
  // none, a bar every four quarters.
  roll(moduleBytes, name = '', bars = []) {
    const nameBytes = encoder.encode(name);
    const namePtr = this.put(nameBytes);
    const barBytes = new Uint8Array(Uint32Array.from(bars.flat()).buffer);
    const barsPtr = this.put(barBytes);
    try {
      const out = decoder.decode(
        this.withBytes(moduleBytes, (p, n) =>
          this.x.mw_module_roll(p, n, namePtr, nameBytes.length, barsPtr, bars.length),
        ),
      );
      const split = out.lastIndexOf('{');
      return { ...JSON.parse(out.slice(split)), svg: out.slice(0, split) };
    } finally {
      this.x.free(namePtr);
      this.x.free(barsPtr);
    }
  }

  // [left, right] for `seconds` of music from the start.
  render(moduleBytes, seconds) {
    const frames = Math.max(0, Math.round(seconds * SAMPLE_RATE));
    const out = this.withBytes(moduleBytes, (p, n) => this.x.mw_module_render(p, n, frames));
    const planes = new Float32Array(out.buffer, out.byteOffset, 2 * frames);
    return [planes.slice(0, frames), planes.slice(frames)];
  }

  // Offers the compiler an instrument file by its name (any directory).
  addInstrument(fileName, data) {
    const name = encoder.encode(fileName);
    const namePtr = this.put(name);
    const dataPtr = this.put(data);
    this.x.mw_instrument_add(namePtr, name.length, dataPtr, data.length);
    this.x.free(namePtr);
    this.x.free(dataPtr);
  }

  // The compile API's result: diagnostics, the music and the module's
  // bytes (null after an error).
  compile(scoreText, name = 'SCORE.FTM') {
    const score = typeof scoreText === 'string' ? encoder.encode(scoreText) : scoreText;
    const nameBytes = encoder.encode(name);
    const namePtr = this.put(nameBytes);
    // Written where the compile takes it over: the score is held once.
    const scorePtr = this.x.mw_score_buffer(score.length);
    this.bytes().set(score, scorePtr);
    try {
      this.x.mw_compile(scorePtr, score.length, namePtr, nameBytes.length);
    } finally {
      this.x.free(namePtr);
    }
    const result = JSON.parse(decoder.decode(this.out()));
    result.notes = this.compiledNotes();
    const ptr = this.x.mw_compiled_module_data();
    result.module = result.hasModule ? this.bytes().slice(ptr, ptr + this.x.mw_compiled_module_size()) : null;
    delete result.hasModule;
    return result;
  }

  // The last compile's notes, packed as the compile left them: FIELDS
  // numbers a note, in NOTE_FIELDS order.
  compiledNotes() {
    const start = this.x.mw_compiled_notes_data() / Float64Array.BYTES_PER_ELEMENT;
    const end = start + this.x.mw_compiled_notes_count() * FIELDS;
    return new Float64Array(this.x.memory.buffer).slice(start, end);
  }

  // The last compile's music, packed for the staff's own module.
  musicRecord() {
    this.x.mw_music_record();
    return this.out();
  }
  // In the staff's module: that music as ABC tunes of `measuresEach`
  // measures, with their notes' places.
  staffSystems(record, measuresEach) {
    const json = this.withBytes(record, (p, n) => this.x.mw_staff_abc(p, n, measuresEach));
    return JSON.parse(decoder.decode(json)).systems;
  }

  // The language server's dot commands and switches with their meanings.
  scoreWords() {
    this.x.mw_score_words();
    return JSON.parse(decoder.decode(this.out()));
  }

  // The server's reading of a score, a letter a byte (see language_exports).
  outlineLetters(scoreBytes) {
    return decoder.decode(this.withBytes(scoreBytes, (p, n) => this.x.mw_outline_letters(p, n)));
  }

  createPlayer() {
    return new Player(this);
  }

  // The instrument fields (src/instrument's table): names, ranges, bits.
  instrumentFields() {
    this.x.mw_instrument_fields();
    return JSON.parse(decoder.decode(this.out()));
  }

  // The text form of an instrument file's bytes; throws why they are none.
  instrumentText(bytes) {
    return decoder.decode(this.withBytes(bytes, (p, n) => this.x.mw_instrument_text(p, n)));
  }

  // The file's bytes of a text form, or {errors: [{line, message}]}.
  instrumentParse(text) {
    const data = encoder.encode(text);
    const ptr = this.put(data);
    try {
      const status = this.x.mw_instrument_parse(ptr, data.length);
      return status === 0 ? { bytes: this.out() } : { errors: JSON.parse(decoder.decode(this.out())) };
    } finally {
      this.x.free(ptr);
    }
  }

  // Operator `op` (0 modulator, 1 carrier) of a register set alone: its
  // level in dB (0 full, -96 the floor) at `points` moments over `totalMs`
  // of `note` struck, held `heldMs` and let go, as the chip makes it.
  instrumentEnvelope(set, op, { note = 60, heldMs = 1000, totalMs = 2000, points = 160 } = {}) {
    const ptr = this.put(set);
    try {
      const out = this.x.mw_instrument_envelope(ptr, op, note, heldMs, totalMs, points);
      return new Float32Array(this.x.memory.buffer, out, points).slice();
    } finally {
      this.x.free(ptr);
    }
  }

  createKeys() {
    return new Keys(this);
  }
}

// The instrument editor's keyboard (the worklet's side): notes as struck.
export class Keys {
  constructor(engine) {
    this.engine = engine;
    this.handle = engine.x.mw_keys_create();
  }

  instrument(set) {
    const ptr = this.engine.put(set);
    this.engine.x.mw_keys_instrument(this.handle, ptr);
    this.engine.x.free(ptr);
  }

  note(note, velocity) {
    this.engine.x.mw_keys_note(this.handle, note, velocity);
  }

  render(left, right) {
    const frames = left.length;
    const ptr = this.engine.x.mw_keys_render(this.handle, frames);
    const planes = new Float32Array(this.engine.x.memory.buffer, ptr, 2 * frames);
    left.set(planes.subarray(0, frames));
    right.set(planes.subarray(frames));
  }
}

// The notes travel between threads packed, NOTE_FIELDS numbers each: a long
// piece has a million of them.
export const NOTE_FIELDS = ['voice', 'channel', 'line', 'column', 'start', 'length', 'pitch', 'velocity'];
const FIELDS = NOTE_FIELDS.length;
// Where each field sits in a packed note: NOTE.line, NOTE.start...
export const NOTE = Object.fromEntries(NOTE_FIELDS.map((f, i) => [f, i]));

export const noteCount = (packed) => packed.length / FIELDS;

// Note `i` of a packed list as a record.
export function noteAt(packed, i) {
  const note = {};
  for (let f = 0; f < FIELDS; ++f) note[NOTE_FIELDS[f]] = packed[i * FIELDS + f];
  return note;
}

export const unpackNotes = (packed) => Array.from({ length: noteCount(packed) }, (_, i) => noteAt(packed, i));

// The notes sounding at score unit `units`, by index (the notes come in the
// order they start).
export function soundingNotes(packed, units) {
  const found = [];
  for (let i = 0, n = noteCount(packed); i < n; ++i) {
    const start = packed[i * FIELDS + NOTE.start];
    if (start > units) break;
    if (units < start + packed[i * FIELDS + NOTE.length]) found.push(i);
  }
  return found;
}

// One playing module, rendered a block at a time (the worklet's side).
export class Player {
  constructor(engine) {
    this.engine = engine;
    this.handle = engine.x.mw_player_create();
  }

  load(moduleBytes, fromTick = 0) {
    const e = this.engine;
    const ptr = e.put(moduleBytes);
    try {
      if (e.x.mw_player_load(this.handle, ptr, moduleBytes.length, fromTick) !== 0)
        throw new Error(decoder.decode(e.out()));
    } finally {
      // The player keeps its own copy.
      e.x.free(ptr);
    }
  }

  // Fills `left` and `right` (one length); silence once the sound ends.
  render(left, right) {
    const frames = left.length;
    const ptr = this.engine.x.mw_player_render(this.handle, frames);
    const planes = new Float32Array(this.engine.x.memory.buffer, ptr, 2 * frames);
    left.set(planes.subarray(0, frames));
    right.set(planes.subarray(frames));
  }

  stop() {
    this.engine.x.mw_player_stop(this.handle);
  }
  // Instrument `index` of the module sounds as `set` from its next note.
  setInstrument(index, set) {
    const ptr = this.engine.put(set);
    this.engine.x.mw_player_set_instrument(this.handle, index, ptr);
    this.engine.x.free(ptr);
  }
  finished() {
    return this.engine.x.mw_player_finished(this.handle) !== 0;
  }
  frame() {
    return this.engine.x.mw_player_frame(this.handle);
  }
}
