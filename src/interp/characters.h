// The alphabet of a voice's music text and what each character does.
#pragma once

namespace melodine {

struct Job;

// Reads one character of the current voice and dispatches it.
void read_char(Job& job);

}  // namespace melodine
