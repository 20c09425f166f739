// The ORK module: a 40-byte header of little-endian words, the text area,
// the instrument register sets and the music stream.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "compiler/header/module_header.h"

namespace melodine {

struct InstrumentBank;
struct Job;

bool write_module_file(Job& job);
// After the run: a module in place stays when no error came; otherwise the
// older one it replaced comes back (or it is deleted when there was none).
void end_module_file(Job& job);
bool write_header_and_instruments(Job& job);
// The bytes before the music: header, texts and instruments as they are now.
uint32_t module_prefix_size(const OrkHeader& header, const InstrumentBank& bank);
uint32_t read_spill_piece(Job& job, int spill_reader);

}  // namespace melodine
