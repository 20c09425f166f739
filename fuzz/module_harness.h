// A module image of arbitrary bytes through the player's side: the module
// reader, then the sequencer and synthesizer for a bounded stretch of
// music, then a stop; then the same music through the driver and its
// background thread, stopped while it plays. Shared by the libFuzzer target
// and the regression test. A damaged module must end in a clear error,
// never in a crash, a hang or music that will not stop.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/audio_sink.h"
#include "player/driver.h"
#include "modules/module_reader.h"
#include "player/sequencer.h"
#include "synth/synth.h"

namespace melodine::fuzzing {

[[noreturn]] inline void module_fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "module harness: %s %s\n", what, detail.c_str());
    std::abort();
}

// An error is one line of text.
inline void check_error_line(const std::string& error) {
    if (error.empty()) module_fail("failure without a message");
    if (error.find('\n') != std::string::npos) module_fail("message of several lines:", error);
}

// Frames rendered at most per input: about 0.16 s of sound, enough for many
// events at the fast clocks that odd tick rates give.
constexpr std::size_t kBlockFrames = 512;
constexpr int kMaxBlocks = 16;

// The driver's thread is held by its output after the first block, stopped
// from here while it waits, and let go: it must then fade out and end by
// itself, with the status byte 0 from the moment stop_music returns.
inline void play_through_driver(const fm::OrkModule& module) {
    auto owned = std::make_unique<fm::MemorySink>();
    fm::MemorySink& sink = *owned;
    sink.open(fm::Synth::kSampleRate, 2);
    sink.set_limit(fm::Driver::kBlockFrames);
    fm::Driver driver(std::move(owned));
    std::atomic<uint8_t> status{0};
    driver.set_status_address(&status);
    if (!module.instruments.empty())
        driver.set_instruments(module.instruments.data(), module.instruments.size());
    driver.set_driver_clock(fm::divisor_for_tick_rate(module.ticks_per_second));
    driver.play_music(module.music.data(), module.music.size());
    // Music that ends at once may never fill the first block.
    while (sink.frames() < fm::Driver::kBlockFrames && status.load() != 0) std::this_thread::yield();
    driver.stop_music();
    if (status.load() != 0) module_fail("driver status not 0 after stop");
    sink.set_limit(SIZE_MAX);
    driver.wait_idle();
    if (sink.frames() > 8 * fm::Driver::kBlockFrames) module_fail("driver went on after stop");
    if (!driver.error().empty()) check_error_line(driver.error());
}

// Returns true when the module was accepted.
inline bool play_module_bytes(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    fm::OrkModule module;
    std::string error;
    if (!fm::parse_module(file, module, error)) {
        check_error_line(error);
        return false;
    }
    uint64_t end_tick = 0;
    std::string scan_error;
    const bool sound = fm::scan_music(module.music.data(), module.music.size(), end_tick, scan_error);
    if (!sound) check_error_line(scan_error);

    fm::Sequencer sequencer;
    if (!module.instruments.empty())
        sequencer.set_instruments(module.instruments.data(), module.instruments.size());
    sequencer.set_clock(fm::divisor_for_tick_rate(module.ticks_per_second));
    sequencer.start(module.music.data(), module.music.size());

    std::array<int16_t, 2 * kBlockFrames> out{};
    bool ended = false;
    for (int i = 0; i < kMaxBlocks && !ended; ++i) {
        const std::size_t n = sequencer.render(out.data(), kBlockFrames);
        if (n > kBlockFrames) module_fail("rendered more than asked");
        if (n < kBlockFrames) {
            if (sequencer.state() != fm::Sequencer::State::finished)
                module_fail("short render before the end");
            if (sequencer.status() != 0) module_fail("status byte not 0 at the end");
            ended = true;
        }
    }
    if (!sequencer.error().empty()) {
        check_error_line(sequencer.error());
        if (sound) module_fail("sequencer found damage the reader did not:", sequencer.error());
    }
    // Stopping must silence it within the fade-out.
    sequencer.stop();
    if (sequencer.status() != 0) module_fail("status byte not 0 after stop");
    std::size_t after = 0;
    for (int i = 0; i < 4 && sequencer.state() != fm::Sequencer::State::finished; ++i)
        after += sequencer.render(out.data(), kBlockFrames);
    if (sequencer.state() != fm::Sequencer::State::finished)
        module_fail("still sounding after stop:", std::to_string(after) + " frames");
    if (sequencer.render(out.data(), kBlockFrames) != 0) module_fail("frames after the end");
    play_through_driver(module);
    return true;
}

}  // namespace melodine::fuzzing
