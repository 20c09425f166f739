// melo fmt: the formatter's command line.
#pragma once

#include "melo/command.h"

namespace melo {

int run_fmt(const Arguments& args);

}  // namespace melo
