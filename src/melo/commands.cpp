#include "melo/command.h"

#include "melo/bank_command.h"
#include "melo/lsp/lsp_command.h"

namespace melo {

std::span<const Command> commands() {
    static const Command table[] = {
        {"version", "print the version", [](const Arguments&) { return kExitOk; }},
        {"bank", "import an instrument bank as instrument files", run_bank},
        {"lsp", "the language server for editors (LSP over standard input and output)", run_lsp},
    };
    return table;
}

}  // namespace melo
