// Which driver the environment variable ORKPLAY asks for: unset or empty,
// the audio device; "none", no driver; a name ending in ".wav" or ".flac"
// (any case), that file; anything else counts as no driver, with a reason.
#pragma once

#include <memory>
#include <string>

#include "player/driver.h"

namespace fm {

struct DriverChoice {
    enum class Kind { device, file, none, invalid };
    Kind kind = Kind::device;
    std::string path;    // for a file
    bool large = false;  // a file of more than 4 GiB: RF64 for a WAV
    std::string reason;  // for an invalid value: one line, no newline
};

// `value` is the variable's value, null when unset.
DriverChoice choose_driver(const char* value);
// True for names ending in ".wav" or ".flac", any case.
bool is_sound_file_name(const std::string& path);

// Opens the output the choice names, at the chip's rate in stereo. Null
// when it cannot be had (then `error` says why in one line) or for none
// and invalid choices.
std::unique_ptr<Driver> open_driver(const DriverChoice& choice, std::string& error);

// The whole rule, for the compiler's player: null when the driver counts
// as not installed; the reason then goes to `why` when given, and nothing
// is printed: the caller says it where it belongs among its own lines.
std::unique_ptr<Driver> open_driver_from_environment(std::string* why = nullptr);
// The reason of open_driver_from_environment as the line for standard
// error: "ORKPLAY=VALUE: ..." as it is, any other "ORKPLAY: reason".
std::string driver_absence_line(const std::string& why);

}  // namespace fm
