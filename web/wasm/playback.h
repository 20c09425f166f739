// One module playing through the sequencer as the command-line player
// plays it: the same reset, instruments and clock, so the samples are the
// same; optionally from a later tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/module_reader.h"
#include "player/sequencer.h"

namespace web {

class Playback {
public:
    // False with `error` set when the bytes are no sound module.
    bool load(const std::vector<uint8_t>& file, uint64_t from_tick, std::string& error);

    // Up to `frames` stereo frames (interleaved); fewer only at the end.
    std::size_t render(int16_t* out, std::size_t frames) { return sequencer_.render(out, frames); }
    void stop() { sequencer_.stop(); }
    // Instrument `index` of the module sounds as `set` from its next note on;
    // false when the module has no such instrument.
    bool set_instrument(std::size_t index, const fm::RegisterSet& set);
    bool finished() const;
    uint64_t frame() const { return sequencer_.frame(); }
    uint8_t status() const { return sequencer_.status(); }
    uint32_t divisor() const { return divisor_; }

private:
    fm::OrkModule module_;
    std::vector<uint8_t> music_;
    fm::Sequencer sequencer_;
    uint32_t divisor_ = 0;
};

// The whole module as the player renders it to a file: blocks of the
// driver's size until the sound has died away.
bool render_all(const std::vector<uint8_t>& file, std::vector<int16_t>& samples, std::string& error);

}  // namespace web
