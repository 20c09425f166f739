#include "compiler/interpret/voice_events.h"

#include "compiler/diag/diagnostics.h"
#include "compiler/diag/reporter.h"
#include "compiler/emit/event_writer.h"
#include "compiler/fast_paths.h"
#include "compiler/interpret/interpretation.h"
#include "compiler/observer.h"
#include "format/ork_format.h"

namespace melodine {
namespace {

// One event's bytes, put together before they go to the buffer, so that the
// buffer's limits are checked once per event instead of once per byte.
struct EventBytes {
    uint8_t byte[8]{};  // a delta of at most 4 bytes, a status, 2 data bytes
    int count = 0;
    void add(uint8_t b) { byte[count++] = b; }
};

// The ticks from the last event to `time`, with what a tempo change left
// over; moves the event clock on. Not yet checked against the largest
// delta: an event of a one-byte delta needs no check.
uint64_t delta_ticks(Interpretation& run, uint64_t time) {
    EventWriter& ev = run.events;
    uint64_t delta = 0;
    if (time != ev.last_event_time) {
        const uint64_t tick = tick_of(time, run.settings.tick_rate, run.settings.tempo);
        delta = tick - ev.last_event_tick;
        ev.last_event_tick = tick;
        ev.last_event_time = time;
    }
    delta += ev.pending_ticks;
    ev.pending_ticks = 0;
    return delta;
}

// A pause longer than a delta holds cannot be written: the module would
// be corrupt. It is reported as the compiler's lack of room (error 6104)
// at the voice whose event ends it, once; the module is not kept.
[[gnu::cold, gnu::noinline]] uint32_t pause_too_long(Interpretation& run) {
    if (!run.events.pause_reported) {
        run.events.pause_reported = true;
        report_error(run.report, in_voice(run), kErrMemory);
    }
    return 0;
}

uint32_t checked_delta(Interpretation& run, uint64_t delta) {
    if (delta > ork::kMaxDelta) [[unlikely]]
        return pause_too_long(run);
    return static_cast<uint32_t>(delta);
}

// A variable-length quantity: 7-bit groups, the most significant first.
void add_delta(EventBytes& out, uint32_t delta) {
    uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(delta & 0x7F);
        delta >>= 7;
    } while (delta != 0);
    while (n > 1) out.add(static_cast<uint8_t>(groups[--n] | 0x80));
    out.add(groups[0]);
}

// Far from the end of the load and below level 2, no spill and no progress
// mark can fall inside an event: it can be written at once.
bool room_for_event(const Interpretation& run) {
    return run.report.message_level < 2 && run.events.fill < EventWriter::kLoad - sizeof(EventBytes::byte);
}

void emit_bytes(Interpretation& run, const EventBytes& e) {
    for (int i = 0; i < e.count; ++i) emit_byte(run.events, e.byte[i]);
}

// Any channel event, byte by byte where it must.
[[gnu::noinline]] void emit_channel_event(Interpretation& run, uint64_t delta, int new_status, uint8_t status,
                                          uint8_t a, uint8_t b) {
    EventBytes e;
    add_delta(e, checked_delta(run, delta));
    if (new_status != 0) e.add(status);
    e.add(a);
    e.add(b);
    emit_bytes(run, e);
}

// An event of the current voice's channel at `time`.
void channel_event(Interpretation& run, uint64_t time, uint8_t kind, uint8_t a, uint8_t b) {
    const VoiceState& v = *run.current_voice;
    EventWriter& ev = run.events;
    const uint64_t delta = delta_ticks(run, time);
    const auto status = static_cast<uint8_t>(kind + (v.channel & 0x0F));
    const int new_status = status != ev.running_status ? 1 : 0;
    ev.running_status = status;
    if (kFastPaths && delta < 0x80 && room_for_event(run)) [[likely]] {
        // Most events: a one-byte delta, and the status only when it changes.
        uint8_t* p = ev.data_area.data() + ev.fill;
        p[0] = static_cast<uint8_t>(delta);
        p[1] = status;
        p[1 + new_status] = a;
        p[2 + new_status] = b;
        ev.fill = static_cast<uint16_t>(ev.fill + 3 + new_status);
        return;
    }
    emit_channel_event(run, delta, new_status, status, a, b);
}

}  // namespace

void emit_delta_time(Interpretation& run, uint64_t time) {
    EventBytes e;
    add_delta(e, checked_delta(run, delta_ticks(run, time)));
    emit_bytes(run, e);
}

void emit_note_on(Interpretation& run, uint8_t note, int8_t velocity) {
    emit_note_on_at(run, run.current_voice->time, note, velocity);
}

namespace {

// Out of the way of the notes' own path, which the command line takes alone.
[[gnu::cold, gnu::noinline]] void observe_note_on(Interpretation& run, uint64_t time, uint8_t note,
                                                  int8_t velocity) {
    run.report.note_observer->note_on(run, time, note, static_cast<uint8_t>(velocity));
}
[[gnu::cold, gnu::noinline]] void observe_note_off(Interpretation& run, uint64_t time) {
    run.report.note_observer->note_off(run, time);
}

}  // namespace

void emit_note_on_at(Interpretation& run, uint64_t time, uint8_t note, int8_t velocity) {
    if (run.report.note_observer != nullptr) [[unlikely]]
        observe_note_on(run, time, note, velocity);
    channel_event(run, time, 0x90, note, static_cast<uint8_t>(velocity));
}

void emit_note_off(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    v.sounding = 0;
    v.note_on = 0;
    v.tie_state = kTieNone;
    if (run.report.note_observer != nullptr) [[unlikely]]
        observe_note_off(run, v.time);
    channel_event(run, v.time, 0x90, v.last_note, 0);
}

void emit_controller(Interpretation& run, uint8_t controller, uint8_t value) {
    channel_event(run, run.current_voice->time, 0xB0, controller, value);
}

void emit_program_change(Interpretation& run, uint8_t instrument) {
    VoiceState& v = *run.current_voice;
    EventBytes e;
    add_delta(e, checked_delta(run, delta_ticks(run, v.time)));
    run.events.running_status = static_cast<uint8_t>(0xC0 + (v.channel & 0x0F));
    e.add(run.events.running_status);
    e.add(instrument);
    emit_bytes(run, e);
}

void restart_event_clock(Interpretation& run) {
    run.events.last_event_time = 0;
    run.events.last_event_tick = 0;
}

}  // namespace melodine
