#pragma once

#include <cstddef>
#include <string>

#include "compiler/read/line_store.h"

namespace melodine {

class FileService;
class MemoryService;
struct Reporter;

// What reading gives: the score's lines, normalised, each with its number
// and voice, and the score's names.
struct ScoreLines {
    std::string name;         // as messages name it: upper case, ending in ".FTM"
    std::string opened_path;  // the file read
    LineStore lines;
    bool complete = false;  // false when the run must end (no score file, no memory)
};

// Reads the score named `given_name` (".FTM" added when it has no
// extension) line by line. Names the reporter's file.
ScoreLines read_score(FileService& files, MemoryService& memory, Reporter& report,
                      const std::string& given_name);

// Normalises one line in place (comment, controls, blanks, colons, marks).
void normalise_line(char* text);
// The same on `length` characters, where control bytes and NULs count as
// blanks; returns the new length.
std::size_t normalise_line(char* text, std::size_t length);

}  // namespace melodine
