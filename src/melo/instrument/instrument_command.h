// melo instrument show|make|set|audition: instrument files as text, and
// heard.
#pragma once

#include <string>
#include <vector>

#include "instrument/instrument_file.h"
#include "melo/command.h"

namespace melo {

int run_instrument(const Arguments& args);
int run_instrument_audition(const Arguments& args);

// The instrument file at `path`; false with a sentence naming it.
bool load_instrument_file(const std::string& path, instrument::InstrumentFile& file, std::string& error);

}  // namespace melo
