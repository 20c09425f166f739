/*
 * Opens the driver that plays or records a score and closes it again. A file output is written
 * under a temporary name held by PendingFile and gets its real name in finish_audio_output, once
 * the driver has gone idle and closed without an error.
 */
#include "melo/audio_output.h"

#include <cstdlib>

#include "player/driver_select.h"
#include "synth/synth.h"

namespace melo {

bool open_audio_output(const std::string& path, AudioOutput& output, std::string& error) {
    fm::DriverChoice choice;
    if (path.empty()) {
        choice = fm::choose_driver(std::getenv("ORKPLAY"));
    } else {
        // The name is checked before a PendingFile is made, so a wrong ending leaves nothing
        // behind.
        if (!fm::is_sound_file_name(path)) {
            error = path + ": the output must end in .wav or .flac";
            return false;
        }
        choice.kind = fm::DriverChoice::Kind::file;
        choice.path = path;
    }
    if (choice.kind == fm::DriverChoice::Kind::file) {
        output.file = std::make_unique<PendingFile>(choice.path);
        if (!output.file->ok()) {
            error = output.file->error();
            return false;
        }
        // From here the driver sees the temporary path, not the one asked for.
        choice.path = output.file->temp_path();
    }
    if (choice.kind == fm::DriverChoice::Kind::none) {
        error = "ORKPLAY=none: no audio output (give -o OUT.wav to render to a file)";
        return false;
    }
    output.driver = fm::open_driver(choice, error);
    if (!output.driver) {
        // An error of the pending file itself is preferred to the driver's account of it.
        if (output.file) error = output.file->error().empty() ? path + ": " + error : output.file->error();
        if (choice.kind == fm::DriverChoice::Kind::device)
            error = "no audio device (" + error + "); give -o OUT.wav to render to a file";
        output.file.reset();
        return false;
    }
    return true;
}

bool finish_audio_output(AudioOutput& output, std::string& error) {
    if (output.driver) {
        output.driver->wait_idle();
        // The error has to be read before the reset below destroys the driver.
        error = output.driver->error();
    }
    output.driver.reset();  // closes the sink, which finishes a file
    if (!error.empty()) return false;
    if (output.file && !output.file->commit()) {
        error = output.file->error();
        return false;
    }
    return true;
}

}  // namespace melo
