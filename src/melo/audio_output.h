// Where `melo play` sends its sound: the file named with -o, or else what
// ORKPLAY names, as for melodine's /P (the audio device when unset). A file
// appears under its name only when the playing is over.
#pragma once

#include <memory>
#include <string>

#include "melo/output_file.h"
#include "player/driver.h"

namespace melo {

struct AudioOutput {
    std::unique_ptr<fm::Driver> driver;
    std::unique_ptr<PendingFile> file;  // for a file output
};

// `path` empty: the ORKPLAY rule. False with `error` set when there is no
// output to be had.
bool open_audio_output(const std::string& path, AudioOutput& output, std::string& error);
// Closes the output; a file then takes its name. False with `error` set.
bool finish_audio_output(AudioOutput& output, std::string& error);

}  // namespace melo
