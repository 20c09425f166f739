/*
 * Lists the instrument files of a General MIDI set and turns a bank's data on them into an index
 * text that can be read back. gm_set_entries fixes the order and the bank positions, gm_index_rows
 * follows it to fill one row per file, gm_index_text prints the rows and parse_gm_index recovers
 * them. Printer and parser share one layout: fields parted by spaces, the name last, and a dash
 * for a fixed note of -1.
 */
#include "importers/gm_set.h"

#include <cstdio>
#include <sstream>

namespace importers {
namespace {

constexpr std::string_view kIndexMark = "; General MIDI instrument set written by melo bank import";

std::string numbered(const char* format, int n) {
    char text[16];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

}  // namespace

std::string gm_program_stem(int program) { return numbered("GM%03d", program); }
std::string gm_drum_stem(int key) { return numbered("GMD%02d", key); }

std::vector<GmSetEntry> gm_set_entries() {
    std::vector<GmSetEntry> entries;
    for (int program = 1; program <= static_cast<int>(kOp2MelodicCount); ++program)
        entries.push_back({gm_program_stem(program), program, false, static_cast<std::size_t>(program - 1)});
    // The drums follow the melodic instruments in the bank, so key 38 sits at kOp2MelodicCount +
    // 3.
    for (int key = kOp2FirstDrumKey; key <= kOp2LastDrumKey; ++key)
        entries.push_back({gm_drum_stem(key), key, true, kOp2MelodicCount + (key - kOp2FirstDrumKey)});
    return entries;
}

std::vector<GmIndexRow> gm_index_rows(const Op2Bank& bank) {
    std::vector<GmIndexRow> rows;
    for (const GmSetEntry& e : gm_set_entries()) {
        const Op2Instrument& ins = bank.instruments.at(e.bank_position);
        rows.push_back({e.file_name(), e.number, ins.fixed_pitch() ? ins.fixed_note : -1,
                        ins.voices[0].note_offset, ins.name});
    }
    return rows;
}

std::string gm_index_text(const std::vector<GmIndexRow>& rows, std::string_view bank_name) {
    std::string text(kIndexMark);
    text += " from ";
    text += bank_name;
    text += "\n; file       GM  note  offset  name\n";
    for (const GmIndexRow& r : rows) {
        char line[96];
        const std::string note = r.fixed_note < 0 ? "-" : std::to_string(r.fixed_note);
        std::snprintf(line, sizeof line, "%-9s  %4d  %4s  %6d  ", r.file_name.c_str(), r.number, note.c_str(),
                      r.note_offset);
        text += line;
        text += r.name;
        text += '\n';
    }
    return text;
}

// Compares only the fixed opening, as the bank name after it varies; a text shorter than the mark
// cannot match.
bool is_gm_index(std::string_view text) { return text.substr(0, kIndexMark.size()) == kIndexMark; }

// When this returns false, `rows` still holds the rows read before the bad line.
bool parse_gm_index(std::string_view text, std::vector<GmIndexRow>& rows) {
    rows.clear();
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ';') continue;
        std::istringstream fields(line);
        GmIndexRow row;
        std::string note;
        if (!(fields >> row.file_name >> row.number >> note >> row.note_offset)) return false;
        if (note == "-") {
            row.fixed_note = -1;
        } else {
            try {
                row.fixed_note = std::stoi(note);
            } catch (const std::exception&) {
                return false;
            }
        }
        // The name takes the rest of the line, spaces included; a row without one is accepted with
        // an empty name.
        fields >> std::ws;
        std::getline(fields, row.name);
        rows.push_back(row);
    }
    return true;
}

}  // namespace importers
