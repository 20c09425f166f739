/*
 * Plays the module just written through a detected driver and shows progress until the music ends
 * or a key stops it. The music comes from the event buffer when it never spilled, otherwise it is
 * read back from the module on disk. The driver reports through status bytes that live on the
 * stack here, so each address handed to it is replaced again before its byte goes away. A polling
 * loop on this thread watches the keyboard and the status byte while the driver plays in the
 * background.
 */
#include "compiler/play/player.h"

#include "format/ork_format.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "compiler/diag/reporter.h"
#include "compiler/emit/event_writer.h"
#include "compiler/emit/instruments.h"
#include "compiler/emit/module_writer.h"
#include "compiler/play/module_to_play.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "compiler/diag/diagnostics.h"
#include "player/progress_line.h"
#include "compiler/play/driver_interface.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace melodine {
namespace {

constexpr uint32_t kReadPiece = 32768;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

std::string title(const OrkHeader& header) {
    const uint16_t offset = header.title_offset;
    if (offset < OrkHeader::kSize) return {};
    return reinterpret_cast<const char*>(header.text_area.data() + offset - OrkHeader::kSize);
}

// A fatal signal during playback takes the status line away with it.
void clear_status_line() {
    if (is_terminal(2)) {
        const char clear[] = "\r\x1b[K";
        // Written to the descriptor directly, because stdio is not to be used inside a signal
        // handler; the - 1 leaves out the terminating zero.
        write_all(2, clear, sizeof clear - 1);
    }
}

}  // namespace

// On success music points either into the event buffer or into block, so the caller has to keep
// block alive for as long as music is used.
bool load_music_for_play(const ModuleToPlay& request, MemBlock& block, const uint8_t*& music,
                         std::size_t& size) {
    if (request.music.spill_handle == 0) {
        music = request.music.data_area.data();
        size = request.music.fill;
        return true;
    }
    const FileHandle file = request.files.file_open_read(request.module.path);
    if (file == 0) {
        report_error(request.report, at_line(0), kErrOpenFile, request.module.name.c_str());
        return false;
    }
    const uint32_t file_size = request.files.file_seek(file, 0, 2);
    // The music is the last part of the file; a file that ends before its offset counts as having
    // none, instead of wrapping around to a huge size.
    const uint32_t music_size =
        file_size > request.header.music_offset ? file_size - request.header.music_offset : 0;
    // Rounded up to 16-byte units: 33 bytes need 3. The sum is made in 64 bits so that adding 15
    // cannot overflow.
    const auto units = static_cast<uint32_t>((static_cast<uint64_t>(music_size) + 15) / 16);
    block = request.memory.mem_alloc_units(units);
    if (!block) {
        report_error(request.report, at_line(0), kErrMemory);
        request.files.file_close(file);
        return false;
    }
    request.files.file_seek(file, request.header.music_offset, 0);
    uint32_t done = 0;
    for (;;) {
        // Limited by what is left of the block, so a read cannot run past it. A block of 40000
        // bytes takes reads of 32768 and 7232, and the short one ends the loop; a block of 65536
        // takes two full reads, then want is 0 and ends it.
        const uint32_t want = std::min(kReadPiece, static_cast<uint32_t>(block.size()) - done);
        const uint32_t n = want == 0 ? 0 : request.files.file_read(file, want, block.data() + done);
        done += n;
        if (n < kReadPiece) break;
    }
    // Looked at before the file is closed, so that the close has no part in the result.
    const bool ok = request.files.last_os_error == 0;
    if (!ok) report_error(request.report, at_line(0), kErrReadFile, request.module.name.c_str());
    request.files.file_close(file);
    music = block.data();
    // The bytes really read, not the block's size, which may include padding from the rounding.
    size = done;
    return ok;
}

void play_module(const ModuleToPlay& request, const DriverDetector& detector) {
    std::atomic<uint8_t> interface_status{0};
    std::atomic<uint8_t>* saved_status_address = nullptr;
    std::unique_ptr<FmDriver> driver = detect_driver(detector, interface_status, saved_status_address);
    if (!driver) {
        report_error(request.report, at_line(0), kErrNoDriver);
        return;
    }
    if (request.report.level_on()) std::fputs("  [playing music]\n", request.report.out);
    std::fflush(request.report.out);
    const uint8_t* music = nullptr;
    std::size_t size = 0;
    MemBlock block;  // the music read back, after a spill
    if (load_music_for_play(request, block, music, size)) {
        std::atomic<uint8_t> status{0};
        // A second byte just for the playback; previous is the address of interface_status, handed
        // over at detection.
        std::atomic<uint8_t>* previous = driver->set_status_address(&status);
        driver->reset_driver();
        if (request.header.instrument_count != 0)
            driver->set_instruments(request.bank.register_sets.data()->data(),
                                    request.header.instrument_count);
        // The same divisor sets the driver's clock and the total length on the progress line, so
        // the two agree.
        const uint16_t divisor = ork::timer_divisor(request.header.ticks_per_second);
        driver->set_driver_clock(divisor);
        fm::ProgressLine progress(title(request.header), fm::music_seconds(music, size, divisor),
                                  driver->realtime());
        driver->play_music(music, size);
        set_signal_hook(clear_status_line);
        // A key only asks the driver to stop; the loop is left when the status byte becomes 0.
        // Until then the music, block and status all have to stay alive.
        while (status.load() != 0) {
            // Peeking first keeps the loop from waiting for a key; the read then takes the key
            // away, so that it is not seen again on the next round.
            if (request.keyboard.key_peek() != 0) {
                request.keyboard.key_read();
                driver->stop_music();
            }
            progress.update(driver->seconds_played());
            std::this_thread::sleep_for(kPollInterval);
        }
        set_signal_hook(nullptr);
        progress.clear();
        // status ends with this block, so the driver must let go of its address here.
        driver->set_status_address(previous);
    }
    // Also reached when loading failed, since the driver has held interface_status, a local, from
    // detection on.
    driver->restore_status_address(saved_status_address);
}

std::function<void(const ModuleToPlay&)> play_through_driver(DriverDetector detector) {
    // The detector is moved into the closure, which may be called long after this function has
    // returned.
    return [detector = std::move(detector)](const ModuleToPlay& request) { play_module(request, detector); };
}

}  // namespace melodine
