#pragma once

#include <cstddef>

namespace melodine {

struct Job;

// Reads the score file into the line store, line by line, normalised. False
// when the job must end (no score file, no memory).
bool read_score(Job& job);

// Normalises one line in place (comment, controls, blanks, colons, marks).
void normalise_line(char* text);
// The same on `length` characters, where control bytes and NULs count as
// blanks; returns the new length.
std::size_t normalise_line(char* text, std::size_t length);

}  // namespace melodine
