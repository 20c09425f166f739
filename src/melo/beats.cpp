/*
 * Formats lengths in score units as beats, reducing the part below a quarter to its lowest terms.
 */
#include "melo/beats.h"

#include <numeric>

#include "compiler/compile.h"

namespace melo {

namespace {

// With 480 units to the quarter, 1680 gives "3 1/2" and 320 gives "2/3"; zero gives "0", not an
// empty string.
std::string amount(uint32_t units) {
    const uint32_t q = melodine::kUnitsPerQuarter;
    const uint32_t whole = units / q, rest = units % q;
    std::string s;
    if (whole != 0 || rest == 0) s = std::to_string(whole);
    if (rest != 0) {
        const uint32_t g = std::gcd(rest, q);
        if (!s.empty()) s += ' ';
        s += std::to_string(rest / g) + "/" + std::to_string(q / g);
    }
    return s;
}

}  // namespace

std::string format_beats(uint32_t units) {
    // Anything above zero up to one quarter is singular, so zero reads "0 beats".
    return amount(units) + (units > 0 && units <= melodine::kUnitsPerQuarter ? " beat" : " beats");
}

std::string format_difference(uint32_t actual, uint32_t expected) {
    // Comparing first keeps the unsigned subtraction from wrapping.
    if (actual < expected) return format_beats(expected - actual) + " short";
    return format_beats(actual - expected) + " too long";
}

}  // namespace melo
