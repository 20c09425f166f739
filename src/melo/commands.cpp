#include "melo/command.h"
#include "melo/import_command.h"

namespace melo {

std::span<const Command> commands() {
    static const Command table[] = {
        {"version", "print the version", [](const Arguments&) { return kExitOk; }},
        {"import", "turn a MIDI file into a score", run_import},
    };
    return table;
}

}  // namespace melo
