// The events of the voice taking its step, at its time, on its channel,
// into the interpretation's sink.
#pragma once

#include <cstdint>

namespace melodine {

struct Interpretation;

void emit_delta_time(Interpretation& run, uint64_t time);
void emit_note_on(Interpretation& run, uint8_t note, int8_t velocity);
// The same at a time other than the current voice's.
void emit_note_on_at(Interpretation& run, uint64_t time, uint8_t note, int8_t velocity);
void emit_note_off(Interpretation& run);
void emit_controller(Interpretation& run, uint8_t controller, uint8_t value);
void emit_program_change(Interpretation& run, uint8_t instrument);
void restart_event_clock(Interpretation& run);

}  // namespace melodine
