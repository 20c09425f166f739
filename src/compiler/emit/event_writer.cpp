/*
 * Collects the music bytes in a buffer and moves each full load to a private spill file.
 * open_event_buffer must come first; emit_byte then adds bytes and triggers the spill. The first
 * spill creates the file and leaves room at its start for what precedes the music in a module, and
 * later loads follow on.
 */
#include "compiler/emit/event_writer.h"

#include <cstdio>

#include "compiler/diag/diagnostics.h"
#include "compiler/diag/reporter.h"
#include "compiler/emit/checked_io.h"
#include "compiler/emit/module_writer.h"

namespace melodine {
namespace {

void write_console(EventWriter& ev, char a, char b) {
    const char marks[2] = {a, b};
    std::fwrite(marks, 1, 2, ev.console);
    std::fflush(ev.console);
}

// A seek that fails leaves the music at the start: it is copied then.
void leave_room_for_prefix(EventWriter& ev) {
    // The room depends on the instruments known now, 48 bytes for three register sets, so one
    // added later makes the sizes differ and the module writer copies the music instead.
    const uint32_t room = module_prefix_size(ev.header, ev.bank);
    ev.spill_offset = ev.files.file_seek(ev.spill_handle, static_cast<int32_t>(room), 0) == room ? room : 0;
    if (ev.spill_offset == 0) ev.files.file_seek(ev.spill_handle, 0, 0);
}

void spill(EventWriter& ev) {
    if (ev.report.error_flag == 0) {
        if (ev.spill_handle == 0) {
            if (ev.report.message_level >= 1)
                std::fprintf(ev.report.out, "Temporary file %s created\n", EventWriter::kSpillName);
            ev.spill_handle = ev.files.file_create_private();
            if (ev.spill_handle == 0)
                report_error(ev.report, at_line(0), kErrCreateFile, EventWriter::kSpillName);
            else
                leave_room_for_prefix(ev);
        }
        if (ev.spill_handle != 0) write_spill(ev);
    }
    // Emptied even when nothing was written: after an error the bytes are dropped, but emit_byte
    // still needs room.
    ev.fill = 0;
}

}  // namespace

int write_spill(EventWriter& ev) {
    const int written = write_checked(ev.files, ev.report, ev.spill_handle, ev.fill, ev.data_area.data(),
                                      EventWriter::kSpillName);
    // fill is left as it is; resetting it is up to the caller, as spill does.
    if (written != 0) ev.spilled += ev.fill;
    return written;
}

void close_spill(EventWriter& ev) {
    if (ev.spill_handle == 0) return;
    ev.files.file_close(ev.spill_handle);
    ev.spill_handle = 0;
}

bool open_event_buffer(EventWriter& ev, MemoryService& memory) {
    ev.data_area = memory.mem_alloc_units(EventWriter::kBufferUnits);
    ev.fill = 0;
    return static_cast<bool>(ev.data_area);
}

void emit_byte(EventWriter& ev, uint8_t byte) {
    ev.data_area.data()[ev.fill++] = byte;
    if (ev.report.message_level >= 2) {
        const unsigned n = ev.fill % 2048u;
        // One mark per 1,024 bytes, alternating: the first kind at fill 1023, the second at 2047,
        // the first again at 3071.
        if (n == 1023)
            write_console(ev, 1, 8);
        else if (n == 2047)
            write_console(ev, 2, 8);
    }
    if (ev.fill == EventWriter::kLoad) spill(ev);
}

uint64_t tick_of(uint64_t time, uint16_t tick_rate, uint16_t tempo) {
    const uint64_t product = time * tick_rate;
    // At 96 ticks a second and tempo 120, a quarter of 480 units gives 480 * 96 / 960 = 48 ticks,
    // half a second. Fractions are dropped.
    const auto divisor = static_cast<uint16_t>(tempo * 8u);
    if (divisor == 0) return 0;
    // Divided in 32 bits while the product fits, as it does in all but
    // pieces of hours: that division is the quicker one.
    if (product <= UINT32_MAX) [[likely]]
        return static_cast<uint32_t>(product) / divisor;
    return product / divisor;
}

}  // namespace melodine
