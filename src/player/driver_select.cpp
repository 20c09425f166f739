/*
 * Turns the value of ORKPLAY into a choice and the choice into a running output with a Driver
 * around it. choose_driver() only sorts the text, while open_driver() makes and opens the sink.
 * Failure is a null driver plus a one-line reason, which driver_absence_line() prepares for
 * printing.
 */
#include "player/driver_select.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace fm {

namespace {
bool ends_with_nocase(const std::string& s, const char* tail) {
    const std::string t(tail);
    // Without this test a short name would put the start of the comparison before the string's
    // beginning.
    if (s.size() < t.size()) return false;
    return std::equal(
        t.begin(), t.end(), s.end() - static_cast<std::ptrdiff_t>(t.size()), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}
}  // namespace

bool is_sound_file_name(const std::string& path) {
    return ends_with_nocase(path, ".wav") || ends_with_nocase(path, ".flac");
}

DriverChoice choose_driver(const char* value) {
    DriverChoice c;
    if (value == nullptr || *value == '\0') {
        c.kind = DriverChoice::Kind::device;
    } else if (std::string(value) == "none") {
        // Matched exactly: "NONE" ends up invalid, although the extensions are accepted in any
        // case.
        c.kind = DriverChoice::Kind::none;
    } else if (is_sound_file_name(value)) {
        c.kind = DriverChoice::Kind::file;
        c.path = value;
    } else {
        c.kind = DriverChoice::Kind::invalid;
        c.reason = std::string("ORKPLAY=") + value + ": not \"none\" nor a file name ending in .wav or .flac";
    }
    return c;
}

std::unique_ptr<Driver> open_driver(const DriverChoice& choice, std::string& error) {
    std::unique_ptr<AudioSink> sink;
    switch (choice.kind) {
        case DriverChoice::Kind::device: sink = make_device_sink(); break;
        case DriverChoice::Kind::file: sink = make_file_sink(choice.path, choice.large); break;
        case DriverChoice::Kind::none: error = "ORKPLAY=none: no driver"; return nullptr;
        case DriverChoice::Kind::invalid: error = choice.reason; return nullptr;
    }
    // Opened first because Driver expects an open sink; the reason is copied out before the sink
    // is destroyed on return.
    if (!sink->open(Synth::kSampleRate, 2)) {
        error = sink->error();
        return nullptr;
    }
    return std::make_unique<Driver>(std::move(sink));
}

std::unique_ptr<Driver> open_driver_from_environment(std::string* why) {
    const DriverChoice choice = choose_driver(std::getenv("ORKPLAY"));
    std::string error;
    auto driver = open_driver(choice, error);
    if (!driver && why) *why = error;
    return driver;
}

std::string driver_absence_line(const std::string& why) {
    // Tests the prefix only: "ORKPLAY=none: no driver" stays as it is, while "no audio" becomes
    // "ORKPLAY: no audio".
    return why.rfind("ORKPLAY=", 0) == 0 ? why : "ORKPLAY: " + why;
}

}  // namespace fm
