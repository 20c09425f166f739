// The music stream: delta times in clock ticks as variable-length
// quantities, then status and data bytes with running status. Bytes collect
// in one 64 KB buffer; every full load of 65,535 bytes goes to a private
// spill file.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace melodine {

struct Job;

struct EventWriter {
    static constexpr uint32_t kBufferUnits = 4096;
    static constexpr uint16_t kLoad = 65535;

    MemBlock data_area;
    uint16_t fill = 0;
    uint8_t running_status = 0;
    uint32_t last_event_time = 0;
    uint32_t last_event_tick = 0;
    // Ticks that a tempo change left unwritten: the time between the last
    // event and the change point. The next delta carries them.
    uint32_t pending_ticks = 0;
    // Where the music starts in the spill file: after room for the module's
    // header, texts and instruments as they were at the first spill, so
    // that the spill file can become the module when they stay the same.
    uint32_t spill_offset = 0;
    // Music bytes written to the spill file: the read-back must find all of them.
    uint64_t spilled = 0;
};

bool open_event_buffer(Job& job);
void emit_byte(Job& job, uint8_t byte);
void emit_delta_time(Job& job, uint32_t time);
void emit_note_on(Job& job, uint8_t note, int8_t velocity);
// The same at a time other than the current voice's.
void emit_note_on_at(Job& job, uint32_t time, uint8_t note, int8_t velocity);
void emit_note_off(Job& job);
void emit_controller(Job& job, uint8_t controller, uint8_t value);
void emit_program_change(Job& job, uint8_t instrument);
void restart_event_clock(Job& job);
// Writes the buffer's `fill` bytes to the spill file, counting them.
int write_spill(Job& job);

// The absolute tick of a voice time at the current tick rate and tempo.
uint32_t tick_of(uint32_t time, uint16_t tick_rate, uint16_t tempo);

}  // namespace melodine
