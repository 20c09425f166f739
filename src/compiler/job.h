// One compile job: everything a run owns, from the command line to the
// module. Every operation acts on a Job; nothing is global, so a test builds
// a fresh one in a line.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "compiler/header/score_settings.h"
#include "compiler/interpret/voices.h"
#include "compiler/emit/event_writer.h"
#include "compiler/emit/instruments.h"
#include "compiler/emit/module_writer.h"
#include "compiler/diag/reporter.h"
#include "compiler/observer.h"
#include "compiler/play/driver_interface.h"
#include "compiler/read/line_store.h"
#include "platform/files.h"
#include "platform/host_paths.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace melodine {

struct Job {
    Job(FileService& file_service, Keyboard& keys, FILE* output, FILE* console_output)
        : report(output), files(file_service), keyboard(keys), console(console_output) {}

    Reporter report;  // every message, the error state

    // Job state of the command line.
    std::string score_name;  // upper-cased; ends in ".ORK" once the module is named
    bool play = false;
    FileHandle module_handle = 0;
    FileHandle spill_handle = 0;
    bool module_created = false;   // this run created the module (its temporary file)
    bool module_in_place = false;  // ... and renamed it to the module's name

    // Where things are on disk.
    std::string opened_score_path;   // the score file actually opened
    std::string module_path;         // the module file, beside it
    std::string module_temp_path;    // the module while it is written
    int module_temp_slot = -1;       // its entry in the signal clean-up list
    std::string module_backup_path;  // the older module's second name, until the run ends
    int module_backup_slot = -1;

    // Services.
    std::function<const char*(const char*)> environment = [](const char* name) { return std::getenv(name); };
    std::function<std::string()> current_directory = [] { return melodine::current_directory(); };
    FileService& files;
    Keyboard& keyboard;
    MemoryService memory;
    FILE* console;  // the event writer's progress marks

    // Composition and interpretation.
    ScoreSettings settings;
    VoiceTable voices{};
    VoiceState* current_voice = nullptr;
    uint8_t current_character = 0;
    uint32_t tempo_changes = 0;  // each one moves every voice's time
    LineStore lines;

    // Output.
    EventWriter events;
    OrkHeader header;
    InstrumentBank bank;

    // Playback.
    DriverDetector detector;
    // What /P does once the module is in place: the program's player, or
    // the caller's. Unset, no driver is installed.
    std::function<void(Job&)> play_stage;
    std::atomic<uint8_t> interface_status{0};
    std::atomic<uint8_t>* saved_status_address = nullptr;
    MemBlock music_block;  // the music read back for playing, after a spill
};

}  // namespace melodine

namespace melodine {

// The score line of the voice being interpreted: the line of its diagnostics.
inline unsigned voice_line(const Job& job) {
    const VoiceState* v = job.current_voice;
    return v == nullptr || v->current_line.is_null() ? 0 : job.lines.line_number(v->current_line);
}

}  // namespace melodine
