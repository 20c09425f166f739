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
#include "compiler/interpret/interpretation.h"
#include "compiler/interpret/voices.h"
#include "compiler/emit/event_writer.h"
#include "compiler/emit/instruments.h"
#include "compiler/emit/module_writer.h"
#include "compiler/diag/reporter.h"
#include "compiler/observer.h"
#include "compiler/play/module_to_play.h"
#include "compiler/read/line_store.h"
#include "platform/files.h"
#include "platform/host_paths.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace melodine {

// The run's values, each owned here once, handed to the stages in turn by
// the driver (job_driver.cpp): no stage sees the whole job.
struct Job {
    Job(FileService& file_service, Keyboard& keys, FILE* output, FILE* console_output)
        : report(output),
          files(file_service),
          keyboard(keys),
          console(console_output),
          events(file_service, report, console_output, header, bank),
          music(lines, report, events, bank, file_service) {}

    Reporter report;  // every message, the error state

    // What the command line asked for.
    std::string score_name;  // as given, then as reading names it (upper case, ".FTM")
    bool play = false;

    std::string opened_score_path;  // the score file actually opened
    ModuleFile module;              // the module on disk
    uint64_t module_limit = 0;      // bytes the module may have; 0 for the largest the tools read

    // Services.
    std::function<const char*(const char*)> environment = [](const char* name) { return std::getenv(name); };
    std::function<std::string()> current_directory = [] { return melodine::current_directory(); };
    FileService& files;
    Keyboard& keyboard;
    MemoryService memory;
    FILE* console;  // the event writer's progress marks

    // The stages' values, in the order they are made.
    LineStore lines;      // reading
    OrkHeader header;     // the header lines, then the instruments
    InstrumentBank bank;  // filled while the music is interpreted
    EventWriter events;   // the music stream
    Interpretation music;

    // What /P does once the module is in place: the program's player, or
    // the caller's. Unset, no driver is installed.
    std::function<void(const ModuleToPlay&)> play_stage;
};

}  // namespace melodine
