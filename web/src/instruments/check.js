// An instrument file checked as the compiler and the chip will read it: a
// 36-byte header the compiler skips, then the 16-byte register set (the
// modulator's and the carrier's 0x20, 0x40, 0x60, 0x80, then their 0xE0
// waveforms, then 0xC0, then five bytes the player does not use).
const HEADER = 36;
const SET = 16;
export const INSTRUMENT_BYTES = HEADER + SET;

// Why the file cannot serve as an instrument, or null when it can.
export function instrumentProblem(name, bytes) {
  if (bytes.length < INSTRUMENT_BYTES)
    return (
      `${name} is ${bytes.length} byte${bytes.length === 1 ? '' : 's'} long; an instrument file holds ` +
      `${INSTRUMENT_BYTES}: a ${HEADER}-byte header, then the ${SET}-byte register set`
    );
  const set = bytes.subarray(HEADER, HEADER + SET);
  for (const [at, side] of [
    [8, 'modulator'],
    [9, 'carrier'],
  ])
    if (set[at] > 3)
      return `${name}: the ${side}'s waveform is ${set[at]} (byte ${HEADER + at}); the chip has waveforms 0 to 3`;
  if (set[10] > 0x0f)
    return (
      `${name}: the feedback and connection byte is 0x${set[10].toString(16).toUpperCase()} (byte ${HEADER + 10}); ` +
      'only its low four bits are the chip’s'
    );
  return null;
}
