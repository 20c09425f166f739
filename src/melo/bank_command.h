// `melo bank`: instrument banks from outside turned into instrument files.
#pragma once

#include "melo/command.h"

namespace melo {

int run_bank(const Arguments& args);

}  // namespace melo
