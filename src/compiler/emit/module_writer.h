// The ORK module: a 40-byte header of little-endian words, the text area,
// the instrument register sets and the music stream.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/header/module_header.h"
#include "format/ork_format.h"
#include "platform/files.h"

namespace melodine {

struct EventWriter;
struct InstrumentBank;
struct Reporter;

// The module on disk: its names and how far its writing got.
struct ModuleFile {
    std::string name;         // as messages name it: the score's name ending in ".ORK"
    std::string path;         // the module file, beside the score
    FileHandle handle = 0;    // while it is written
    bool created = false;     // this run created it (its temporary file)
    bool in_place = false;    // ... and renamed it to its own name
    std::string temp_path;    // the module while it is written
    int temp_slot = -1;       // its entry in the signal clean-up list
    std::string backup_path;  // the older module's second name, until the run ends
    int backup_slot = -1;
};

// What goes into the module, and where.
struct ModuleOutput {
    FileService& files;
    Reporter& report;
    OrkHeader& header;  // its instrument and music offsets are filled in
    const InstrumentBank& bank;
    EventWriter& music;  // the buffer's last load and the spill file
    ModuleFile& file;
    // Bytes the module may have: every tool reads one of that size.
    uint64_t max_bytes = ork::kMaxModuleBytes;
};

// Ends the music and writes the module of the score `score_name`, read
// from `score_path`, beside it under its own name once it is complete.
bool write_module_file(ModuleOutput& out, const std::string& score_name, const std::string& score_path);
// After the run: a module in place stays when no error came; otherwise the
// older one it replaced comes back (or it is deleted when there was none).
void end_module_file(ModuleOutput& out);
bool write_header_and_instruments(ModuleOutput& out);
// The bytes before the music: header, texts and instruments as they are now.
uint32_t module_prefix_size(const OrkHeader& header, const InstrumentBank& bank);
uint32_t read_spill_piece(ModuleOutput& out, int spill_reader);

}  // namespace melodine
