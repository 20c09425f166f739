// Reading the text form back (instrument_text.h).
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "instrument/instrument_text.h"

namespace instrument {
namespace {

// The result is a view into the same text, valid only while that lives. The casts matter because
// isspace is undefined for negative values; the '\r' of a CRLF line goes too.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The line without its comment: from a '#' or ';' outside the quotes.
std::string_view without_comment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // An escaped quote does not end the quoted part, so the character after a backslash is
        // skipped: in "a\"#b" the '#' still belongs to the name.
        if (quoted && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && (line[i] == '#' || line[i] == ';')) {
            return line.substr(0, i);
        }
    }
    return line;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<uint8_t> hex_byte(std::string_view s) {
    // Exactly two digits in either case: "F" and "0x1F" are both refused.
    if (s.size() != 2 || hex_digit(s[0]) < 0 || hex_digit(s[1]) < 0) return std::nullopt;
    return static_cast<uint8_t>(hex_digit(s[0]) * 16 + hex_digit(s[1]));
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    // Trimming before each cut swallows runs of blanks, so no empty word comes out and the loop
    // ends on trailing ones.
    while (!(s = trimmed(s)).empty()) {
        const std::size_t end = std::min(s.find(' '), s.size());
        out.push_back(s.substr(0, end));
        s.remove_prefix(end);
    }
    return out;
}

// One bad word refuses the whole list, but an empty text is an empty list and no failure: `tail =`
// gives an empty tail.
std::optional<std::vector<uint8_t>> hex_bytes(std::string_view s) {
    std::vector<uint8_t> bytes;
    for (const std::string_view w : words(s)) {
        const std::optional<uint8_t> b = hex_byte(w);
        if (!b) return std::nullopt;
        bytes.push_back(*b);
    }
    return bytes;
}

std::optional<std::size_t> small_number(std::string_view s) {
    // Three digits cover the offsets of a 36-byte header and a 16-byte set and cannot overflow;
    // callers check the actual range.
    if (s.empty() || s.size() > 3) return std::nullopt;
    std::size_t n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// A quoted name with its escapes, or the text as it stands.
bool parse_name(std::string_view value, std::string& name, std::string& error) {
    // Without an opening quote nothing is decoded: a backslash in a bare name is an ordinary
    // character.
    if (value.empty() || value.front() != '"') {
        name = std::string(value);
        return true;
    }
    name.clear();
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            // The closing quote must be the last character; this is the only way a quoted name
            // succeeds.
            if (i + 1 == value.size()) return true;
            error = "name: nothing may follow the closing quote";
            return false;
        }
        if (c != '\\') {
            name += c;
            continue;
        }
        if (i + 1 < value.size() && (value[i + 1] == '"' || value[i + 1] == '\\')) {
            // Steps onto the escaped character; the loop's own increment then passes it.
            name += value[++i];
        } else if (i + 3 < value.size() && value[i + 1] == 'x' && hex_byte(value.substr(i + 2, 2))) {
            name += static_cast<char>(*hex_byte(value.substr(i + 2, 2)));
            // For `\x41`, `i` moves from the backslash to the last digit, and the loop steps
            // beyond it. The test of `i + 3` made sure both digits exist.
            i += 3;
        } else {
            error = R"(name: an escape is \", \\ or \x and two hex digits)";
            return false;
        }
    }
    error = "name: the closing quote is missing";
    return false;
}

bool apply_field(RegisterSet& set, const Field& field, std::string_view value, std::string& error) {
    const std::optional<int> v = parse_value(field, value);
    if (!v) {
        error = std::string(field.key) + " = " + std::string(value) + ": " +
                (field.kind == Kind::number ? "not a number; " : "not one of ") + range_text(field);
        return false;
    }
    // set_field would cut the value silently: 16 in a four-bit field would be stored as 0. Both
    // checks therefore come before the set is touched.
    if (*v < field.low() || *v > field.high()) {
        error = std::string(field.key) + " = " + std::string(value) + ": out of range, " + range_text(field);
        return false;
    }
    set_field(set, field, *v);
    return true;
}

// `header = OFFSET: HEX ...`: the header's bytes after the name.
bool apply_header(InstrumentFile& file, std::string_view value, std::string& error) {
    const std::size_t colon = value.find(':');
    const std::optional<std::size_t> offset =
        colon == std::string_view::npos ? std::nullopt : small_number(trimmed(value.substr(0, colon)));
    // Bytes are read only once the offset is good, so a value in `bytes` implies one in `offset`,
    // and the test below may dereference it.
    const auto bytes = offset ? hex_bytes(value.substr(colon + 1)) : std::nullopt;
    // Offset 0 is refused because the name starts there. `32: 4F 50 32` ends at 35 and fits within
    // 36.
    if (!bytes || *offset == 0 || *offset + bytes->size() > kHeaderSize) {
        error = "header = " + std::string(value) + ": an offset, ':' and hex bytes within the " +
                std::to_string(kHeaderSize) + " bytes of the header";
        return false;
    }
    std::copy(bytes->begin(), bytes->end(), file.header.begin() + static_cast<std::ptrdiff_t>(*offset));
    return true;
}

// `spare = BYTE:HEX ...`: register-set bits that no field names.
bool apply_spare(InstrumentFile& file, std::string_view value, std::string& error) {
    for (const std::string_view w : words(value)) {
        const std::size_t colon = w.find(':');
        const auto index = colon == std::string_view::npos ? std::nullopt : small_number(w.substr(0, colon));
        const auto bits = index ? hex_byte(w.substr(colon + 1)) : std::nullopt;
        // `10:30` passes because the spare mask of byte 10 is 0xF0; `10:31` is refused, since bit
        // 0 belongs to connection.
        if (!bits || *index >= file.set.size() || (*bits & ~spare_mask(*index)) != 0) {
            error = "spare = " + std::string(value) + ": BYTE:HEX pairs of bits that no field holds";
            return false;
        }
        // Adding bits rather than replacing the byte lets this line stand before or after the
        // field lines: set_field in turn leaves the spare bits alone.
        file.set[*index] = static_cast<uint8_t>(file.set[*index] | *bits);
    }
    return true;
}

// What has to outlast a single line. `std::less<>` lets `seen` be searched with a string_view,
// without building a string for each lookup.
struct Parsed {
    std::map<std::string, uint32_t, std::less<>> seen;  // key -> line
    std::optional<std::string> name;
    uint32_t name_line = 0;
    std::vector<TextError> errors;
};

void parse_line(std::string_view line, uint32_t number, InstrumentFile& file, Parsed& p) {
    // The comment goes first, since the blanks before a '#' are only at the end once it is cut.
    line = trimmed(without_comment(line));
    if (line.empty()) return;
    // The first '=' divides the line, so a name may hold others: `name = a=b` gives "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        p.errors.push_back({number, "expected FIELD = VALUE, found \"" + std::string(line) + "\""});
        return;
    }
    const std::string_view key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    const Field* field = find_field(key);
    if (field == nullptr && key != "name" && key != "header" && key != "spare" && key != "tail") {
        p.errors.push_back({number, std::string(key) + ": no such field"});
        return;
    }
    // The key is recorded before its value is checked, so a line with a bad value is not also
    // reported as missing. A repeated key is reported and its value ignored; the first stands.
    if (const auto [at, fresh] = p.seen.emplace(std::string(key), number); !fresh) {
        p.errors.push_back(
            {number, std::string(key) + ": given twice (first on line " + std::to_string(at->second) + ")"});
        return;
    }
    std::string error;
    bool ok = true;
    if (field != nullptr) {
        ok = apply_field(file.set, *field, value, error);
    } else if (key == "name") {
        std::string name;
        ok = parse_name(value, name, error);
        // Only held here: the name is placed after the last line, when any header bytes it must
        // not overrun are in.
        if (ok) p.name = name, p.name_line = number;
    } else if (key == "header") {
        ok = apply_header(file, value, error);
    } else if (key == "spare") {
        ok = apply_spare(file, value, error);
    } else if (auto tail = hex_bytes(value)) {
        file.tail = std::move(*tail);
    } else {
        ok = false, error = "tail: hex bytes, such as 00 1F";
    }
    if (!ok) p.errors.push_back({number, error});
}

}  // namespace

std::vector<TextError> parse_instrument_text(std::string_view text, InstrumentFile& file) {
    // Nothing of the caller's instrument may remain: spare bits are added to what is there, and
    // the room for the name depends on the header's zeros.
    file = InstrumentFile{};
    Parsed p;
    uint32_t number = 0;
    while (!text.empty()) {
        // A last line without a newline ends at the text's size; the cap on remove_prefix below
        // covers the same case. Blank and comment lines count too, which keeps the numbers those
        // of the text.
        const std::size_t nl = std::min(text.find('\n'), text.size());
        parse_line(text.substr(0, nl), ++number, file, p);
        text.remove_prefix(std::min(nl + 1, text.size()));
    }
    std::string error;
    // set_header_name measures the room up to the kept bytes, so every header line must have been
    // applied. With `header = 32: ..`, a name of 32 bytes fails here and is reported at the name's
    // own line.
    if (p.name && !set_header_name(file, *p.name, error)) p.errors.push_back({p.name_line, "name: " + error});
    // Asks `seen`, not `p.name`: a name that was given but malformed already has its error.
    if (p.seen.find("name") == p.seen.end()) p.errors.push_back({0, "name: missing"});
    for (const Field& f : fields())
        if (p.seen.find(f.key) == p.seen.end())
            p.errors.push_back({0, std::string(f.key) + ": missing (" + range_text(f) + ")"});
    std::stable_sort(p.errors.begin(), p.errors.end(), [](const TextError& a, const TextError& b) {
        return (a.line == 0 ? UINT32_MAX : a.line) < (b.line == 0 ? UINT32_MAX : b.line);
    });
    return p.errors;
}

// Changes one thing in an instrument that is already loaded and leaves it as it was on failure,
// since the checks come before the write. The value is not searched for comments, so a '#' in a
// bare name stays. The keys `header`, `spare` and `tail` are not accepted here.
bool apply_assignment(InstrumentFile& file, std::string_view key, std::string_view value,
                      std::string& error) {
    key = trimmed(key);
    value = trimmed(value);
    if (key == "name") {
        std::string name;
        if (!parse_name(value, name, error)) return false;
        if (set_header_name(file, name, error)) return true;
        // parse_name puts "name: " before its own errors; set_header_name does not, so it is added
        // here.
        error = "name: " + error;
        return false;
    }
    const Field* field = find_field(key);
    if (field == nullptr) {
        error = std::string(key) + ": no such field";
        return false;
    }
    return apply_field(file.set, *field, value, error);
}

}  // namespace instrument
