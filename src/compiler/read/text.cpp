#include "compiler/read/text.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "compiler/scan/byte_scan.h"

namespace melodine {

char* trim_left(char* text) {
    char* p = text;
    while (*p == ' ') ++p;
    if (p != text) std::memmove(text, p, std::strlen(p) + 1);
    return text;
}

char* trim_right(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
    return text;
}

bool split_token(char*& text, char*& rest, char delimiter) {
    trim_left(text);
    // One walk finds the delimiter (or the end) and so the part to trim.
    char* end = text;
    while (*end != delimiter && *end != '\0') ++end;
    if (*end == delimiter) {  // also when the delimiter is the NUL itself
        *end = '\0';
        rest = end + 1;
    } else {
        rest = end;
    }
    while (end != text && end[-1] == ' ') --end;
    *end = '\0';
    return rest != text;
}

int32_t read_decimal(const char* text) {
    while (*text == ' ') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

void to_upper(char* text) { to_upper(text, std::strlen(text)); }

namespace {

// One byte, or 16, made upper case when that is asked for.
template <bool kUpper>
unsigned char cased(unsigned char c) {
    return kUpper ? static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0)) : c;
}
template <bool kUpper>
scan::Bytes16 cased_16(scan::Bytes16 c) {
    return kUpper ? scan::upper(c) : c;
}

}  // namespace

void to_upper(char* text, std::size_t length) {
    std::size_t i = 0;
    const auto upper_at = [text](std::size_t at) {
        scan::store(text + at, scan::upper(scan::load(text + at)));
    };
    for (; i + 16 <= length; i += 16) upper_at(i);
    // The rest as one more group that overlaps the last: upper case stays.
    if (i < length && length >= 16) {
        upper_at(length - 16);
        return;
    }
    for (; i < length; ++i) text[i] = static_cast<char>(cased<true>(static_cast<unsigned char>(text[i])));
}

namespace {

constexpr uint8_t kSpaceGoesBefore = 1;  // a space directly before it is dropped
constexpr uint8_t kSpaceGoesAfter = 2;   // a space directly after it is dropped

constexpr std::string_view kSpaceGoesBeforeMarks = "T-./^=|";
constexpr std::string_view kSpaceGoesAfterMarks = "~@#=|";

constexpr std::array<uint8_t, 256> make_mark_rules() {
    std::array<uint8_t, 256> rules{};
    for (const char c : kSpaceGoesBeforeMarks) rules[static_cast<uint8_t>(c)] |= kSpaceGoesBefore;
    for (const char c : kSpaceGoesAfterMarks) rules[static_cast<uint8_t>(c)] |= kSpaceGoesAfter;
    return rules;
}
constexpr std::array<uint8_t, 256> kMarkRules = make_mark_rules();

}  // namespace

std::size_t tidy_blanks(char* text, std::size_t length) {
    if (const void* comment = std::memchr(text, ';', length))
        length = static_cast<std::size_t>(static_cast<const char*>(comment) - text);
    // Branch-free, as blanks come at random: a blank is a space, and it is
    // kept only after a character that is not one.
    std::size_t out = 0;
    unsigned after_blank = 1;  // nothing kept yet counts as a blank
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const unsigned blank = c <= ' ' ? 1u : 0u;
        text[out] = static_cast<char>(c + ((' ' - c) & (0u - blank)));
        out += (blank & after_blank) ^ 1u;
        after_blank = blank;
    }
    if (out > 0 && text[out - 1] == ' ') --out;
    text[out] = '\0';
    return out;
}

namespace {

// The tests of single positions, for 1 <= i < length (or any i for the
// second): a control character, ';' or a doubled space that tidy_blanks
// changes; a space that tidy_marks drops, colons aside.
bool blank_needs_tidying(unsigned char c, unsigned char next) {
    return c < ' ' || c == ';' || (c == ' ' && next == ' ');
}
bool space_goes(unsigned char previous, unsigned char c, unsigned char next) {
    return c == ' ' &&
           ((kMarkRules[next] & kSpaceGoesBefore) != 0 || (kMarkRules[previous] & kSpaceGoesAfter) != 0);
}

// The same tests on 16 positions at once, as bit masks.
struct Group {
    explicit Group(const char* at)
        : previous(scan::load(at - 1)), c(scan::load(at)), next(scan::load(at + 1)) {}
    // The bytes before `at` taken from the group before it, already in a
    // register, so that nothing is loaded from where bytes were just moved.
    // cppcheck-suppress passedByValue ; a register, on the SSE2 path
    Group(const char* at, scan::Bytes16 c_before)
        : previous(scan::shifted_in(scan::load(at), c_before)), c(scan::load(at)), next(scan::load(at + 1)) {}
    scan::Bytes16 previous, c, next;
};

// Unrolled, each compare against a constant: this runs for every 16 bytes
// of every line.
template <const std::string_view& kSet, std::size_t... I>
scan::Bytes16 any_of(scan::Bytes16 bytes, std::index_sequence<I...> /*positions*/) {
    return (scan::eq(bytes, static_cast<uint8_t>(kSet[I])) | ...);
}
template <const std::string_view& kSet>
scan::Bytes16 any_of(scan::Bytes16 bytes) {
    return any_of<kSet>(bytes, std::make_index_sequence<kSet.size()>{});
}

unsigned blanks_needing_tidying(const Group& g) {
    const scan::Bytes16 doubled = scan::eq(g.c, ' ') & scan::eq(g.next, ' ');
    return scan::mask(scan::below(g.c, ' ') | scan::eq(g.c, ';') | doubled);
}
unsigned spaces_going(const Group& g) {
    return scan::mask(scan::eq(g.c, ' ') &
                      (any_of<kSpaceGoesBeforeMarks>(g.next) | any_of<kSpaceGoesAfterMarks>(g.previous)));
}
unsigned marks_needing_tidying(const Group& g) { return spaces_going(g) | scan::mask(scan::eq(g.c, ':')); }

// Whether a test holds at any position from 1 to length - 1: in groups of 16
// where the neighbours can be loaded (the NUL after the text included),
// then one by one.
template <class GroupTest, class OneTest>
bool any_position(const char* text, std::size_t length, GroupTest group_test, OneTest one_test) {
    const auto at = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 1;
    for (; i + 16 <= length; i += 16)
        if (group_test(Group(text + i)) != 0) return true;
    // The rest as one more group that overlaps the last: testing a position
    // twice does no harm.
    if (i < length && length >= 17) return group_test(Group(text + length - 16)) != 0;
    for (; i < length; ++i)
        if (one_test(at(i - 1), at(i), at(i + 1))) return true;
    return false;
}

// tidy_marks on a line with colons, where brackets matter.
std::size_t tidy_marks_and_colons(char* text, std::size_t length) {
    std::size_t out = 0;
    std::size_t protected_end = 0;  // colons before this position stay
    char previous = '\0';           // as it reads after the colon rule
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (i >= protected_end) {
            if (c == '[') {
                const void* close = std::memchr(text + i + 1, ']', length - i - 1);
                protected_end = close != nullptr
                                    ? static_cast<std::size_t>(static_cast<const char*>(close) - text) + 1
                                    : length;
            } else if (c == ':') {
                c = '|';
            }
        }
        char next = text[i + 1];  // the NUL after the last character
        if (next == ':' && i + 1 >= protected_end) next = '|';
        const bool drop =
            (c == ' ') & (((kMarkRules[static_cast<uint8_t>(next)] & kSpaceGoesBefore) |
                           (kMarkRules[static_cast<uint8_t>(previous)] & kSpaceGoesAfter)) != 0);
        text[out] = c;
        out += static_cast<std::size_t>(!drop);
        previous = c;
    }
    text[out] = '\0';
    return out;
}

// tidy_marks without colons, from `in` to `out` (the same place, or apart):
// only spaces go, decided by their neighbours as written; `before` is the
// neighbour of the first character. Every position is tested before
// anything is moved over it.
template <bool kUpper>
std::size_t drop_spaces(const char* in, std::size_t length, unsigned char before, char* out_text) {
    const auto at = [in](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    std::size_t out = 0;
    std::size_t i = 0;
    if (length > 0) {
        out_text[0] = static_cast<char>(cased<kUpper>(at(0)));
        out = space_goes(before, at(0), at(1)) ? 0 : 1;
        i = 1;
    }
    // Without a branch per byte: which ones go comes at random. A byte of
    // the group, already in its case, is written before it is known to
    // stay; out never passes i + k.
    alignas(16) char bytes[16];
    const auto keep = [&bytes, out_text, &out](scan::Bytes16 group, unsigned going, std::size_t from) {
        scan::store(bytes, cased_16<kUpper>(group));
        for (std::size_t k = from; k < 16; ++k) {
            out_text[out] = bytes[k];
            out += (going >> k & 1u) ^ 1u;
        }
    };
    // Every group is tested from bytes that have not moved yet: a load that
    // overlaps bytes just written one by one waits for them to reach the
    // cache. So the last group, which ends with the line and overlaps the
    // others, is tested first.
    const std::size_t whole_end = i + (length - i) / 16 * 16;
    const bool last_group = whole_end < length && length >= 17;
    const unsigned last_going = last_group ? spaces_going(Group(in + length - 16)) : 0;
    const scan::Bytes16 last_c = last_group ? scan::load(in + length - 16) : scan::zero();
    scan::Bytes16 c_before = scan::last_byte(at(0));
    for (; i < whole_end; i += 16) {
        const Group g(in + i, c_before);
        c_before = g.c;
        const unsigned going = spaces_going(g);
        if (going == 0) {
            scan::store(out_text + out, cased_16<kUpper>(g.c));
            out += 16;
        } else {
            keep(g.c, going, 0);
        }
    }
    // The rest from that last group: its first positions were done already.
    if (last_group) {
        keep(last_c, last_going, i - (length - 16));
        i = length;
    }
    for (; i < length; ++i) {
        const unsigned char c = at(i);
        const bool drop = space_goes(at(i - 1), c, at(i + 1));
        out_text[out] = static_cast<char>(cased<kUpper>(c));
        out += static_cast<std::size_t>(!drop);
    }
    out_text[out] = '\0';
    return out;
}

}  // namespace

bool blanks_are_tidy(const char* text, std::size_t length) {
    if (length == 0) return true;
    const auto at = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at(0) <= ' ' || at(0) == ';' || at(length - 1) <= ' ') return false;
    const auto group_test = [](const Group& g) { return blanks_needing_tidying(g); };
    return !any_position(text, length, group_test, [](unsigned char, unsigned char c, unsigned char next) {
        return blank_needs_tidying(c, next);
    });
}

bool marks_are_tidy(const char* text, std::size_t length) {
    if (length > 0 && (text[0] == ':' || space_goes('\0', static_cast<unsigned char>(text[0]),
                                                    static_cast<unsigned char>(text[1]))))
        return false;
    const auto group_test = [](const Group& g) { return marks_needing_tidying(g); };
    return !any_position(text, length, group_test,
                         [](unsigned char previous, unsigned char c, unsigned char next) {
                             return c == ':' || space_goes(previous, c, next);
                         });
}

std::size_t tidy_marks(char* text, std::size_t length) {
    if (std::memchr(text, ':', length) != nullptr) return tidy_marks_and_colons(text, length);
    return drop_spaces<false>(text, length, '\0', text);
}

std::size_t tidy_music_text(const char* text, std::size_t length, char* out) {
    return drop_spaces<true>(text, length, static_cast<unsigned char>(text[-1]), out);
}

}  // namespace melodine
