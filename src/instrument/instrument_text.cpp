/*
 * Writes an instrument as text: the name, then lines for bytes and bits outside the fields, then
 * the fields in table order with their ranges as comments. Values pass through field_value and
 * value_text, so a field added to the table appears here by itself.
 */
#include "instrument/instrument_text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace instrument {
namespace {

constexpr std::size_t kCommentColumn = 36;

std::string hex_byte(uint8_t b) {
    // Two digits and the closing zero.
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

std::string hex_bytes(const uint8_t* bytes, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += (i > 0 ? " " : "") + hex_byte(bytes[i]);
    return text;
}

std::string line_with_comment(std::string line, std::string_view comment) {
    if (comment.empty()) return line + "\n";
    // The `+ 1` keeps a blank before the '#' when the line already reaches the comment column.
    line.resize(std::max(line.size() + 1, kCommentColumn), ' ');
    return line + "# " + std::string(comment) + "\n";
}

// The lines for what no field names, each only when there is something.
std::string kept_lines(const InstrumentFile& file) {
    std::string text;
    const std::size_t kept = kept_bytes_start(file);
    if (kept < kHeaderSize) {
        std::size_t last = kHeaderSize;
        while (file.header[last - 1] == 0) --last;
        text += "header = " + std::to_string(kept) + ": " +
                hex_bytes(file.header.data() + kept, last - kept) + "\n";
    }
    std::string spare;
    for (std::size_t i = 0; i < file.set.size(); ++i)
        if (const uint8_t bits = file.set[i] & spare_mask(i); bits != 0)
            spare += (spare.empty() ? "" : " ") + std::to_string(i) + ":" + hex_byte(bits);
    if (!spare.empty()) text += "spare = " + spare + "\n";
    if (!file.tail.empty()) text += "tail = " + hex_bytes(file.tail.data(), file.tail.size()) + "\n";
    return text;
}

}  // namespace

std::string quoted_name(std::string_view name) {
    std::string text = "\"";
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative; hex_byte also wants the
        // unsigned value. Escaping control bytes keeps a newline in the name from splitting the
        // line.
        const auto b = static_cast<uint8_t>(c);
        if (c == '"' || c == '\\')
            text += std::string("\\") + c;
        else if (b >= 0x20 && b < 0x7F)
            text += c;
        else
            text += "\\x" + hex_byte(b);
    }
    return text + "\"";
}

std::string instrument_text(const InstrumentFile& file) {
    std::string text =
        "# An instrument of MELODINE, one field a line (melo instrument make turns it into a .TMB).\n";
    text += "name = " + quoted_name(header_name(file)) + "\n";
    text += kept_lines(file);
    Operator group = Operator::none;
    for (const Field& f : fields()) {
        // Feedback and connection share the starting group, so blank lines come only before the
        // modulator's and the carrier's fields.
        if (f.op != group) text += "\n";
        group = f.op;
        text += line_with_comment(std::string(f.key) + " = " + value_text(f, field_value(file.set, f)),
                                  range_text(f) + (f.hint.empty() ? "" : ", " + std::string(f.hint)));
    }
    return text;
}

}  // namespace instrument
