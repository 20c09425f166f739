/*
 * Loads a module into the sequencer and renders it, either piecewise through Playback or in one go
 * through render_all. A load must succeed before rendering gives the module's sound.
 */
#include "playback.h"

#include "player/driver.h"
#include "modules/music_from.h"

namespace web {

// Every check that can fail comes before the sequencer is touched.
bool Playback::load(const std::vector<uint8_t>& file, uint64_t from_tick, std::string& error) {
    if (!fm::parse_module(file, module_, error)) return false;
    uint64_t end_tick = 0;
    if (!fm::scan_music(module_.music.data(), module_.music.size(), end_tick, error)) return false;
    if (from_tick == 0)
        music_ = module_.music;
    else if (!fm::music_from(module_.music, from_tick, music_, error))
        return false;
    divisor_ = fm::divisor_for_tick_rate(module_.ticks_per_second);
    sequencer_.reset();
    if (!module_.instruments.empty())
        sequencer_.set_instruments(module_.instruments.data(), module_.instruments.size());
    sequencer_.set_clock(divisor_);
    sequencer_.start(music_.data(), music_.size());
    return true;
}

// Changes the module's own copy, then hands the whole table over again.
bool Playback::set_instrument(std::size_t index, const fm::RegisterSet& set) {
    if (index >= module_.instruments.size()) return false;
    module_.instruments[index] = set;
    sequencer_.set_instruments(module_.instruments.data(), module_.instruments.size());
    return true;
}

// Idle counts as finished, so a loop waiting for the end also stops when nothing is playing.
bool Playback::finished() const {
    const fm::Sequencer::State s = sequencer_.state();
    return s == fm::Sequencer::State::finished || s == fm::Sequencer::State::idle;
}

bool render_all(const std::vector<uint8_t>& file, std::vector<int16_t>& samples, std::string& error) {
    Playback playback;
    if (!playback.load(file, 0, error)) return false;
    samples.clear();
    std::vector<int16_t> block(2 * fm::Driver::kBlockFrames);
    for (;;) {
        // n counts stereo frames, so 10 frames append 20 samples; testing finished() afterwards
        // keeps the last, shorter block.
        const std::size_t n = playback.render(block.data(), fm::Driver::kBlockFrames);
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * n));
        if (playback.finished()) return true;
    }
}

}  // namespace web
