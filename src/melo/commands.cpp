#include "melo/command.h"

#include "melo/bank_command.h"

namespace melo {

std::span<const Command> commands() {
    static const Command table[] = {
        {"version", "print the version", [](const Arguments&) { return kExitOk; }},
        {"bank", "import an instrument bank as instrument files", run_bank},
    };
    return table;
}

}  // namespace melo
