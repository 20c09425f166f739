// An instrument file's fields, read and written through the table the
// WebAssembly gives (src/instrument): where each field's bits lie in the
// 16-byte register set after the 36-byte header, its range and its names.
export const HEADER = 36;
export const FILE_BYTES = HEADER + 16;

export function fieldValue(bytes, field) {
  return (bytes[HEADER + field.byte] >> field.shift) & field.high;
}

// A copy of `bytes` with the field set to `value` (clamped to its range).
export function withField(bytes, field, value) {
  const out = bytes.slice();
  const v = Math.max(0, Math.min(field.high, Math.round(value)));
  const mask = field.high << field.shift;
  out[HEADER + field.byte] = (out[HEADER + field.byte] & ~mask) | ((v << field.shift) & mask);
  return out;
}

export function registerSet(bytes) {
  return bytes.slice(HEADER, HEADER + 16);
}

// The name in the header: its bytes up to the first zero.
export function headerName(bytes) {
  const end = bytes.subarray(0, HEADER).indexOf(0);
  return String.fromCharCode(...bytes.subarray(0, end < 0 ? HEADER : end));
}

// A copy with the name replaced (printable ASCII, cut to fit before any
// bytes the header keeps after it).
export function withName(bytes, name) {
  const out = bytes.slice();
  const oldEnd = Math.min(HEADER, headerName(bytes).length + 1);
  let kept = oldEnd;
  while (kept < HEADER && out[kept] === 0) ++kept;
  const room = kept === HEADER ? HEADER : kept - 1;
  const text = name.replace(/[^\x20-\x7e]/g, '').slice(0, room);
  out.fill(0, 0, kept);
  for (let i = 0; i < text.length; ++i) out[i] = text.charCodeAt(i);
  return out;
}

// What a new instrument starts as: a soft sustained sine organ, the
// player's own sound for a channel without an instrument.
export function newInstrument(name) {
  const bytes = new Uint8Array(FILE_BYTES);
  bytes.set([0x21, 0x21, 0x2a, 0x00, 0xf2, 0xf1, 0x17, 0x17, 0, 0, 0], HEADER);
  return withName(bytes, name);
}
