#include "compiler/emit/event_writer.h"

#include <cstdio>
#include <cstring>

#include "compiler/fast_paths.h"
#include "compiler/job.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/emit/checked_io.h"
#include "format/ork_format.h"

namespace melodine {
namespace {

constexpr const char* kSpillName = "%%ORK%%";

void write_console(Job& job, char a, char b) {
    const char marks[2] = {a, b};
    std::fwrite(marks, 1, 2, job.console);
    std::fflush(job.console);
}

// A seek that fails leaves the music at the start: it is copied then.
void leave_room_for_prefix(Job& job) {
    const uint32_t room = module_prefix_size(job);
    job.events.spill_offset =
        job.files.file_seek(job.spill_handle, static_cast<int32_t>(room), 0) == room ? room : 0;
    if (job.events.spill_offset == 0) job.files.file_seek(job.spill_handle, 0, 0);
}

void spill(Job& job) {
    EventWriter& ev = job.events;
    if (job.report.error_flag == 0) {
        if (job.spill_handle == 0) {
            if (job.report.message_level >= 1)
                std::fprintf(job.report.out, "Temporary file %s created\n", kSpillName);
            job.spill_handle = job.files.file_create_private();
            if (job.spill_handle == 0)
                report_error(job.report, at_line(0), kErrCreateFile, kSpillName);
            else
                leave_room_for_prefix(job);
        }
        if (job.spill_handle != 0) write_spill(job);
    }
    ev.fill = 0;
}

}  // namespace

int write_spill(Job& job) {
    EventWriter& ev = job.events;
    const int written = write_checked(job, job.spill_handle, ev.fill, ev.data_area.data(), true);
    if (written != 0) ev.spilled += ev.fill;
    return written;
}

bool open_event_buffer(Job& job) {
    job.events.data_area = job.memory.mem_alloc_units(EventWriter::kBufferUnits);
    job.events.fill = 0;
    return static_cast<bool>(job.events.data_area);
}

void emit_byte(Job& job, uint8_t byte) {
    EventWriter& ev = job.events;
    ev.data_area.data()[ev.fill++] = byte;
    if (job.report.message_level >= 2) {
        const unsigned n = ev.fill % 2048u;
        if (n == 1023)
            write_console(job, 1, 8);
        else if (n == 2047)
            write_console(job, 2, 8);
    }
    if (ev.fill == EventWriter::kLoad) spill(job);
}

uint64_t tick_of(uint64_t time, uint16_t tick_rate, uint16_t tempo) {
    const uint64_t product = time * tick_rate;
    const auto divisor = static_cast<uint16_t>(tempo * 8u);
    if (divisor == 0) return 0;
    // Divided in 32 bits while the product fits, as it does in all but
    // pieces of hours: that division is the quicker one.
    if (product <= UINT32_MAX) [[likely]]
        return static_cast<uint32_t>(product) / divisor;
    return product / divisor;
}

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
uint64_t delta_ticks(Job& job, uint64_t time) {
    EventWriter& ev = job.events;
    uint64_t delta = 0;
    if (time != ev.last_event_time) {
        const uint64_t tick = tick_of(time, job.settings.tick_rate, job.settings.tempo);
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
[[gnu::cold, gnu::noinline]] uint32_t pause_too_long(Job& job) {
    if (!job.events.pause_reported) {
        job.events.pause_reported = true;
        report_error(job.report, in_voice(job), kErrMemory);
    }
    return 0;
}

uint32_t checked_delta(Job& job, uint64_t delta) {
    if (delta > ork::kMaxDelta) [[unlikely]]
        return pause_too_long(job);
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
bool room_for_event(const Job& job) {
    return job.report.message_level < 2 && job.events.fill < EventWriter::kLoad - sizeof(EventBytes::byte);
}

void emit_bytes(Job& job, const EventBytes& e) {
    for (int i = 0; i < e.count; ++i) emit_byte(job, e.byte[i]);
}

// Any channel event, byte by byte where it must.
[[gnu::noinline]] void emit_channel_event(Job& job, uint64_t delta, int new_status, uint8_t status, uint8_t a,
                                          uint8_t b) {
    EventBytes e;
    add_delta(e, checked_delta(job, delta));
    if (new_status != 0) e.add(status);
    e.add(a);
    e.add(b);
    emit_bytes(job, e);
}

// An event of the current voice's channel at `time`.
void channel_event(Job& job, uint64_t time, uint8_t kind, uint8_t a, uint8_t b) {
    const VoiceState& v = *job.current_voice;
    EventWriter& ev = job.events;
    const uint64_t delta = delta_ticks(job, time);
    const auto status = static_cast<uint8_t>(kind + (v.channel & 0x0F));
    const int new_status = status != ev.running_status ? 1 : 0;
    ev.running_status = status;
    if (kFastPaths && delta < 0x80 && room_for_event(job)) [[likely]] {
        // Most events: a one-byte delta, and the status only when it changes.
        uint8_t* p = ev.data_area.data() + ev.fill;
        p[0] = static_cast<uint8_t>(delta);
        p[1] = status;
        p[1 + new_status] = a;
        p[2 + new_status] = b;
        ev.fill = static_cast<uint16_t>(ev.fill + 3 + new_status);
        return;
    }
    emit_channel_event(job, delta, new_status, status, a, b);
}

}  // namespace

void emit_delta_time(Job& job, uint64_t time) {
    EventBytes e;
    add_delta(e, checked_delta(job, delta_ticks(job, time)));
    emit_bytes(job, e);
}

void emit_note_on(Job& job, uint8_t note, int8_t velocity) {
    emit_note_on_at(job, job.current_voice->time, note, velocity);
}

namespace {

// Out of the way of the notes' own path, which the command line takes alone.
[[gnu::cold, gnu::noinline]] void observe_note_on(Job& job, uint64_t time, uint8_t note, int8_t velocity) {
    job.report.observer->note_on(job, time, note, static_cast<uint8_t>(velocity));
}
[[gnu::cold, gnu::noinline]] void observe_note_off(Job& job, uint64_t time) {
    job.report.observer->note_off(job, time);
}

}  // namespace

void emit_note_on_at(Job& job, uint64_t time, uint8_t note, int8_t velocity) {
    if (job.report.observer != nullptr) [[unlikely]]
        observe_note_on(job, time, note, velocity);
    channel_event(job, time, 0x90, note, static_cast<uint8_t>(velocity));
}

void emit_note_off(Job& job) {
    VoiceState& v = *job.current_voice;
    v.sounding = 0;
    v.note_on = 0;
    v.tie_state = kTieNone;
    if (job.report.observer != nullptr) [[unlikely]]
        observe_note_off(job, v.time);
    channel_event(job, v.time, 0x90, v.last_note, 0);
}

void emit_controller(Job& job, uint8_t controller, uint8_t value) {
    channel_event(job, job.current_voice->time, 0xB0, controller, value);
}

void emit_program_change(Job& job, uint8_t instrument) {
    VoiceState& v = *job.current_voice;
    EventBytes e;
    add_delta(e, checked_delta(job, delta_ticks(job, v.time)));
    job.events.running_status = static_cast<uint8_t>(0xC0 + (v.channel & 0x0F));
    e.add(job.events.running_status);
    e.add(instrument);
    emit_bytes(job, e);
}

void restart_event_clock(Job& job) {
    job.events.last_event_time = 0;
    job.events.last_event_tick = 0;
}

}  // namespace melodine
