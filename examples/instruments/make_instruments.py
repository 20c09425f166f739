#!/usr/bin/env python3
"""Writes the example instrument files (.TMB) of this directory.

Each file is 52 bytes: a 36-byte header (the instrument's name, then zeros;
the compiler does not look at it), then the 16-byte register set that the
module carries for the FM chip:

    0x20 mod, 0x20 car   AM | VIB | EGT | KSR | MULT
    0x40 mod, 0x40 car   KSL (2 bits) | TL (6 bits, 0 = loudest)
    0x60 mod, 0x60 car   AR | DR
    0x80 mod, 0x80 car   SL | RR
    0xE0 mod, 0xE0 car   waveform
    0xC0                 feedback (bits 1-3) | connection (bit 0: 1 = additive)
    five zero bytes

A cleared EGT bit gives a percussive envelope: the sound keeps decaying while
the key is held, as a piano, a plucked bass or a drum does. A set EGT bit
holds the sustain level until the note ends, as an organ, a flute or strings
do. In rhythm mode the snare drum, tom-tom, top cymbal and hi-hat are single
operators; their files carry the same values in both halves, so that they
sound alike whichever half a driver takes.

Run it from anywhere: python3 make_instruments.py
"""

import os

# name: (description, [mod/car pairs for 0x20, 0x40, 0x60, 0x80, 0xE0], 0xC0)
INSTRUMENTS = {
    # Struck string: both envelopes percussive, so the tone dies away while
    # the key is held; the modulator's brightness fades faster than the tone
    # itself; a little feedback for the hammer's edge.
    "PIANO": ("Piano", [(0x01, 0x01), (0x50, 0x00), (0xF3, 0xF4), (0x54, 0x24), (0x00, 0x00)], 0x06),
    # Harpsichord: a brighter, shorter pluck than the piano; a strong,
    # saw-like modulator that decays with the tone, so the quill's edge lasts.
    "HARPSI": ("Harpsichord", [(0x01, 0x01), (0x4C, 0x00), (0xF4, 0xF5), (0x44, 0x45), (0x00, 0x00)], 0x0C),
    # Drawbar organ: additive connection (both operators heard), the 8'
    # tone with feedback for its reedy upper partials and the 4' tone an
    # octave above; sustained, no decay, quick release.
    "ORGAN": ("Organ", [(0x21, 0x22), (0x04, 0x08), (0xF0, 0xF0), (0x07, 0x07), (0x00, 0x00)], 0x0B),
    # Flute: nearly pure carrier with vibrato, gentle attack; a faint,
    # noisy (high feedback) modulator that fades to a lower level gives the
    # breath at the start of each note.
    "FLUTE": ("Flute", [(0x61, 0x61), (0x26, 0x00), (0x95, 0x72), (0x27, 0x16), (0x00, 0x00)], 0x0C),
    # Bowed strings: slow attack on both operators, vibrato, a saw-like
    # modulator (strong feedback), sustained, long release.
    "STRINGS": ("Strings", [(0x61, 0x61), (0x5C, 0x00), (0x62, 0x51), (0x15, 0x15), (0x00, 0x00)], 0x0C),
    # Fingered bass: fast attack, the tone settles to a lower sustain and
    # loses its brightness quickly; short release so notes stay apart.
    "BASS": ("Bass", [(0x21, 0x21), (0x94, 0x00), (0xF5, 0xF3), (0x78, 0x27), (0x00, 0x00)], 0x0A),
    # Brass: the modulator swells in slightly after the carrier, so every
    # note opens up from dark to bright; strong feedback for the buzz.
    "BRASS": ("Brass", [(0x21, 0x21), (0x55, 0x00), (0x76, 0x86), (0x27, 0x17), (0x00, 0x00)], 0x0E),
    # Bass drum: low sine with a short click of modulation at the start;
    # percussive, decaying in a quarter of a second or so.
    "BDRUM": ("Bass drum", [(0x00, 0x00), (0x0D, 0x00), (0xF8, 0xF7), (0xF8, 0xF7), (0x00, 0x00)], 0x04),
    # Snare drum (the noise operator in rhythm mode): instant attack, a
    # decay of a fifth of a second or so.
    "SNARE": ("Snare drum", [(0x01, 0x01), (0x00, 0x00), (0xF7, 0xF7), (0xF7, 0xF7), (0x00, 0x00)], 0x00),
    # Hi-hat: very short, a closed hat.
    "HIHAT": ("Hi-hat", [(0x01, 0x01), (0x04, 0x04), (0xF9, 0xF9), (0xF9, 0xF9), (0x00, 0x00)], 0x00),
    # Tom-tom: pitched, decaying a little longer than the snare.
    "TOM": ("Tom-tom", [(0x02, 0x02), (0x00, 0x00), (0xF6, 0xF6), (0xF6, 0xF6), (0x00, 0x00)], 0x00),
    # Top cymbal: long shimmering decay.
    "CYMBAL": ("Top cymbal", [(0x01, 0x01), (0x02, 0x02), (0xF4, 0xF4), (0xF4, 0xF4), (0x00, 0x00)], 0x00),
}


def register_set(pairs, feedback_connection):
    data = bytearray()
    for mod, car in pairs:
        data += bytes((mod, car))
    data.append(feedback_connection)
    data += bytes(5)
    assert len(data) == 16
    return bytes(data)


def tmb_file(description, pairs, feedback_connection):
    header = description.encode("ascii")[:36].ljust(36, b"\0")
    return header + register_set(pairs, feedback_connection)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, (description, pairs, fbc) in INSTRUMENTS.items():
        with open(os.path.join(here, name + ".TMB"), "wb") as f:
            f.write(tmb_file(description, pairs, fbc))


if __name__ == "__main__":
    main()
