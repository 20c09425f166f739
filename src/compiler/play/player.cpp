#include "compiler/play/player.h"

#include "format/ork_format.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "compiler/job.h"
#include "compiler/diag/diagnostics.h"
#include "player/progress_line.h"
#include "compiler/play/driver_interface.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace melodine {
namespace {

constexpr uint32_t kReadPiece = 32768;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

std::string title(const Job& job) {
    const uint16_t offset = job.header.title_offset;
    if (offset < OrkHeader::kSize) return {};
    return reinterpret_cast<const char*>(job.header.text_area.data() + offset - OrkHeader::kSize);
}

// A fatal signal during playback takes the status line away with it.
void clear_status_line() {
    if (is_terminal(2)) {
        const char clear[] = "\r\x1b[K";
        write_all(2, clear, sizeof clear - 1);
    }
}

}  // namespace

bool load_music_for_play(Job& job, const uint8_t*& music, std::size_t& size) {
    if (job.events.spill_handle == 0) {
        music = job.events.data_area.data();
        size = job.events.fill;
        return true;
    }
    const FileHandle file = job.files.file_open_read(job.module_path);
    if (file == 0) {
        report_error(job.report, at_line(0), kErrOpenFile, job.score_name.c_str());
        return false;
    }
    const uint32_t file_size = job.files.file_seek(file, 0, 2);
    const uint32_t music_size = file_size > job.header.music_offset ? file_size - job.header.music_offset : 0;
    const auto units = static_cast<uint32_t>((static_cast<uint64_t>(music_size) + 15) / 16);
    job.music_block = job.memory.mem_alloc_units(units);
    if (!job.music_block) {
        report_error(job.report, at_line(0), kErrMemory);
        job.files.file_close(file);
        return false;
    }
    job.files.file_seek(file, job.header.music_offset, 0);
    uint32_t done = 0;
    for (;;) {
        const uint32_t want = std::min(kReadPiece, static_cast<uint32_t>(job.music_block.size()) - done);
        const uint32_t n = want == 0 ? 0 : job.files.file_read(file, want, job.music_block.data() + done);
        done += n;
        if (n < kReadPiece) break;
    }
    const bool ok = job.files.last_os_error == 0;
    if (!ok) report_error(job.report, at_line(0), kErrReadFile, job.score_name.c_str());
    job.files.file_close(file);
    music = job.music_block.data();
    size = done;
    return ok;
}

void play_module(Job& job) {
    std::unique_ptr<FmDriver> driver = detect_driver(job);
    if (!driver) {
        report_error(job.report, at_line(0), kErrNoDriver);
        return;
    }
    if (job.report.level_on()) std::fputs("  [playing music]\n", job.report.out);
    std::fflush(job.report.out);
    const uint8_t* music = nullptr;
    std::size_t size = 0;
    if (load_music_for_play(job, music, size)) {
        std::atomic<uint8_t> status{0};
        std::atomic<uint8_t>* previous = driver->set_status_address(&status);
        driver->reset_driver();
        if (job.header.instrument_count != 0)
            driver->set_instruments(job.bank.register_sets.data()->data(), job.header.instrument_count);
        const uint16_t divisor = ork::timer_divisor(job.header.ticks_per_second);
        driver->set_driver_clock(divisor);
        fm::ProgressLine progress(title(job), fm::music_seconds(music, size, divisor), driver->realtime());
        driver->play_music(music, size);
        set_signal_hook(clear_status_line);
        while (status.load() != 0) {
            if (job.keyboard.key_peek() != 0) {
                job.keyboard.key_read();
                driver->stop_music();
            }
            progress.update(driver->seconds_played());
            std::this_thread::sleep_for(kPollInterval);
        }
        set_signal_hook(nullptr);
        progress.clear();
        driver->set_status_address(previous);
    }
    driver->restore_status_address(job.saved_status_address);
}

std::function<void(Job&)> play_through_driver(DriverDetector detector) {
    return [detector = std::move(detector)](Job& job) {
        job.detector = detector;
        play_module(job);
    };
}

}  // namespace melodine
