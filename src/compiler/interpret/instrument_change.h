// [INS=name]: the voice's instrument, loaded into the bank the first time
// it is named.
#pragma once

#include <string>

namespace melodine {

struct Interpretation;

void select_instrument(Interpretation& run, const char* value);
// The instrument's position in the bank, counted from 1; 0 when not loaded.
int find_instrument(Interpretation& run, const std::string& name);

}  // namespace melodine
