// Stand-ins for the General MIDI set, beside an imported score: the
// compiler only needs a register set in each file.
#pragma once

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace midi_import::testing {

inline void write_gm_stand_ins(const melodine::testing::TempDir& dir) {
    const std::string bytes(52, '\x01');
    char name[16];
    for (int p = 1; p <= 128; ++p) {
        std::snprintf(name, sizeof name, "GM%03d.TMB", p);
        dir.write(name, bytes);
    }
    for (int k = 35; k <= 81; ++k) {
        std::snprintf(name, sizeof name, "GMD%02d.TMB", k);
        dir.write(name, bytes);
    }
}

}  // namespace midi_import::testing
