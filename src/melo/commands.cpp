#include "melo/command.h"

namespace melo {

std::span<const Command> commands() {
    static const Command table[] = {
        {"version", "print the version", [](const Arguments&) { return kExitOk; }},
    };
    return table;
}

}  // namespace melo
