// What /P hands to whatever plays the module just written.
#pragma once

namespace melodine {

class FileService;
class Keyboard;
class MemoryService;
struct EventWriter;
struct InstrumentBank;
struct ModuleFile;
struct OrkHeader;
struct Reporter;

struct ModuleToPlay {
    FileService& files;
    Keyboard& keyboard;  // a key stops the music
    MemoryService& memory;
    Reporter& report;
    const OrkHeader& header;
    const InstrumentBank& bank;
    const EventWriter& music;  // the music, while it is all in memory
    const ModuleFile& module;  // the module in place, to read back after a spill
};

}  // namespace melodine
