// The music stream's sink: delta times in clock ticks as variable-length
// quantities, then status and data bytes with running status. Bytes collect
// in one 64 KB buffer; every full load of 65,535 bytes goes to a private
// spill file, which the module writer later reads back or makes the module.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/files.h"
#include "platform/memory.h"

namespace melodine {

struct InstrumentBank;
struct OrkHeader;
struct Reporter;

struct EventWriter {
    static constexpr uint32_t kBufferUnits = 4096;
    static constexpr uint16_t kLoad = 65535;
    static constexpr const char* kSpillName = "%%ORK%%";

    // Where the bytes go besides the buffer, and what is told on the way.
    EventWriter(FileService& file_service, Reporter& reporter, FILE* console_output,
                const OrkHeader& module_header, const InstrumentBank& instruments)
        : files(file_service),
          report(reporter),
          console(console_output),
          header(module_header),
          bank(instruments) {}

    FileService& files;
    Reporter& report;
    FILE* console;  // the level-2 progress marks
    // What comes before the music in the module, as it is at the first
    // spill: the room left for it at the spill file's start.
    const OrkHeader& header;
    const InstrumentBank& bank;

    MemBlock data_area;
    uint16_t fill = 0;
    uint8_t running_status = 0;
    uint64_t last_event_time = 0;
    uint64_t last_event_tick = 0;
    // Ticks that a tempo change left unwritten: the time between the last
    // event and the change point. The next delta carries them.
    uint64_t pending_ticks = 0;
    // A pause longer than a delta holds was reported: once is enough.
    bool pause_reported = false;
    FileHandle spill_handle = 0;  // the private spill file, once there is one
    // Where the music starts in the spill file: after room for the module's
    // header, texts and instruments as they were at the first spill, so
    // that the spill file can become the module when they stay the same.
    uint32_t spill_offset = 0;
    // Music bytes written to the spill file: the read-back must find all of them.
    uint64_t spilled = 0;
};

bool open_event_buffer(EventWriter& events, MemoryService& memory);
void emit_byte(EventWriter& events, uint8_t byte);
// Writes the buffer's `fill` bytes to the spill file, counting them.
int write_spill(EventWriter& events);
// Closes the spill file: it has no name on disk, so it goes.
void close_spill(EventWriter& events);

// The absolute tick of a voice time at the current tick rate and tempo.
uint64_t tick_of(uint64_t time, uint16_t tick_rate, uint16_t tempo);

}  // namespace melodine
