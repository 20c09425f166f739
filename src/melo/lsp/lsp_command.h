// `melo lsp`: the language server on standard input and output.
#pragma once

#include "melo/command.h"

namespace melo {

int run_lsp(const Arguments& args);

}  // namespace melo
