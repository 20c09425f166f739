// The editor's keyboard: two octaves on the screen, the computer keyboard's
// two letter rows as a piano (Z to M from the octave's C, Q to I an octave
// up; - and = shift the octave), and the MIDI keyboards the browser offers
// through Web MIDI, their velocity honoured.
const LOWER = ['KeyZ', 'KeyS', 'KeyX', 'KeyD', 'KeyC', 'KeyV', 'KeyG', 'KeyB', 'KeyH', 'KeyN', 'KeyJ', 'KeyM', 'Comma'];
const UPPER = ['KeyQ', 'Digit2', 'KeyW', 'Digit3', 'KeyE', 'KeyR', 'Digit5', 'KeyT', 'Digit6', 'KeyY', 'Digit7', 'KeyU', 'KeyI'];
const BLACK = new Set([1, 3, 6, 8, 10]);
const NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
export const KEY_VELOCITY = 100;

// The semitone above the octave's C that a key code plays, or null.
export function keyOffset(code) {
  const lower = LOWER.indexOf(code);
  if (lower >= 0) return lower;
  const upper = UPPER.indexOf(code);
  return upper >= 0 ? 12 + upper : null;
}

export const noteName = (note) => `${NAMES[note % 12]}${Math.floor(note / 12) - 1}`;

export class Keyboard {
  // `play(note, velocity)`, velocity 0 to let go.
  constructor(element, play) {
    this.element = element;
    this.play = play;
    this.octave = 4; // its C is middle C, MIDI 60
    this.held = new Map(); // what holds each note: 'screen', a key code, 'midi'
    this.midiInputs = 0;
    this.draw();
  }

  get base() {
    return 12 * (this.octave + 1);
  }

  setOctave(octave) {
    this.octave = Math.max(0, Math.min(8, octave));
    this.draw();
  }

  down(note, velocity, by) {
    if (note < 0 || note > 127 || this.held.has(note)) return;
    this.held.set(note, by);
    this.play(note, velocity);
    this.mark(note, true);
  }

  up(note) {
    if (!this.held.has(note)) return;
    this.held.delete(note);
    this.play(note, 0);
    this.mark(note, false);
  }

  releaseAll() {
    for (const note of [...this.held.keys()]) this.up(note);
  }

  mark(note, on) {
    this.element.querySelector(`[data-note="${note}"]`)?.classList.toggle('down', on);
  }

  draw() {
    const piano = this.element;
    piano.replaceChildren();
    for (let i = 0; i <= 24; ++i) {
      const note = this.base + i;
      const key = document.createElement('button');
      key.type = 'button';
      key.className = BLACK.has(i % 12) ? 'key black' : 'key white';
      key.dataset.note = String(note);
      key.title = noteName(note);
      key.setAttribute('aria-label', noteName(note));
      key.tabIndex = -1;
      key.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        key.setPointerCapture?.(e.pointerId);
        this.down(note, KEY_VELOCITY, 'screen');
      });
      for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) key.addEventListener(end, () => this.up(note));
      if (this.held.has(note)) key.classList.add('down');
      piano.append(key);
    }
  }

  // A computer key: true when the keyboard took it.
  key(e, isDown) {
    if (e.ctrlKey || e.metaKey || e.altKey) return false;
    if (isDown && (e.code === 'Minus' || e.code === 'Equal')) {
      this.setOctave(this.octave + (e.code === 'Minus' ? -1 : 1));
      return true;
    }
    const offset = keyOffset(e.code);
    if (offset === null) return false;
    const note = this.base + offset;
    if (isDown) {
      if (!e.repeat) this.down(note, KEY_VELOCITY, e.code);
    } else {
      for (const [n, by] of this.held) if (by === e.code) this.up(n);
    }
    return true;
  }

  // Every MIDI input the browser gives, now and when one is plugged in.
  async listenToMidi(onChange) {
    if (!navigator.requestMIDIAccess) return onChange('no Web MIDI in this browser');
    let access;
    try {
      access = await navigator.requestMIDIAccess();
    } catch (error) {
      return onChange(`MIDI: not allowed (${error.name})`);
    }
    const attach = () => {
      this.midiInputs = 0;
      for (const input of access.inputs.values()) {
        input.onmidimessage = (m) => this.midi(m.data);
        ++this.midiInputs;
      }
      onChange(this.midiInputs ? `MIDI: ${this.midiInputs} input${this.midiInputs > 1 ? 's' : ''}` : 'MIDI: no input');
    };
    access.onstatechange = attach;
    attach();
  }

  midi([status, note, velocity]) {
    const kind = status & 0xf0;
    if (kind === 0x90 && velocity > 0) this.down(note, velocity, 'midi');
    else if (kind === 0x80 || kind === 0x90) this.up(note);
  }
}
