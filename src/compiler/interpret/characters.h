// The alphabet of a voice's music text and what each character does.
#pragma once

namespace melodine {

struct Interpretation;

// Reads one character of the current voice and dispatches it.
void read_char(Interpretation& run);
// Reads characters of the current voice until its step is done: a note or a
// rest that lasts, an extension, a bar line, or the end of the voice.
void read_step(Interpretation& run);

}  // namespace melodine
