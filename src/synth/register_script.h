// Register-write scripts: one chip register write per line at a sample
// index, for rendering and checking the synthesizer against the chip.
//
//   # comment
//   <sample> <reg> <value>   reg and value in hex, with or without 0x;
//                            the write happens before output sample <sample>
//   <sample> end             total length in samples; the last action
//
// Sample indices (decimal) never decrease; writes at one index apply in
// file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fm {

class Synth;

struct RegisterWrite {
    uint32_t sample = 0;
    uint8_t reg = 0;
    uint8_t value = 0;
};

struct RegisterScript {
    std::vector<RegisterWrite> writes;
    uint32_t length = 0;  // samples
};

// On failure returns false and sets `error` to one line ("line N: ...").
bool parse_register_script(std::string_view text, RegisterScript& script, std::string& error);
// Reads and parses a file; the error then starts with the file name.
bool load_register_script(const std::string& path, RegisterScript& script, std::string& error);

// The chip's bus needs about 1.5 samples per register write, taken one
// after another: the script with every write moved to the first sample it
// reaches on such a bus (a burst of 16 writes at 0 lands at 24). Renders of
// the real chip line up with ours sample for sample only this way.
RegisterScript with_bus_timing(const RegisterScript& script);

// Plays the script on `synth` (as it stands, normally just reset), handing
// the mono output to `sink` in blocks, in order. Each write is told to the
// synth a sample before it lands, as well (Synth::write_ahead).
void play_register_script(const RegisterScript& script, Synth& synth,
                          const std::function<void(const int16_t*, std::size_t)>& sink);
// The whole mono render from a freshly reset synthesizer, in memory (for
// short scripts; play_register_script streams).
std::vector<int16_t> render_register_script(const RegisterScript& script);

}  // namespace fm
