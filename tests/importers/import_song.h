// A song made from a note list through the real `melo import`: written as
// song.mid in the directory and imported beside it as song.ftm.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace midi_import::testing {

struct ImportRun {
    int status = 0;
    std::string report;  // standard error
    std::string score;   // song.ftm; empty when none was written
};

inline ImportRun import_song(const melodine::testing::TempDir& dir, const Song& song) {
    const std::vector<uint8_t> midi = make_midi(song);
    dir.write("song.mid", std::string(midi.begin(), midi.end()));
    const auto run = melodine::testing::run_binary(melodine::testing::binary_path("src/melo/melo"),
                                                   {"import", "song.mid"}, dir.path());
    const std::vector<uint8_t> text = dir.read("song.ftm");
    return {run.status, run.err, std::string(text.begin(), text.end())};
}

}  // namespace midi_import::testing
