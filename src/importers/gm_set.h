// The General MIDI set as instrument files: GM001 to GM128 for the programs,
// GMD35 to GMD81 for the drum keys (the names a score writes in [INS=...]),
// and an index that names each one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "importers/op2_bank.h"

namespace importers {

inline constexpr std::string_view kGmIndexFile = "INDEX.TXT";

struct GmSetEntry {
    std::string stem;  // "GM041", "GMD38"
    int number = 0;    // the program, 1 to 128, or the drum key, 35 to 81
    bool drum = false;
    std::size_t bank_position;  // the instrument's place in the bank
    std::string file_name() const { return stem + ".TMB"; }
};

std::string gm_program_stem(int program);  // 1 to 128
std::string gm_drum_stem(int key);         // 35 to 81

// Every file of the set, the programs first, each with its place in a bank.
std::vector<GmSetEntry> gm_set_entries();

// One line of the index.
struct GmIndexRow {
    std::string file_name;  // "GM041.TMB"
    int number = 0;         // program or drum key, as in GmSetEntry
    int fixed_note = -1;    // the note a fixed-pitch drum always sounds; -1 for none
    int note_offset = 0;    // semitones the bank adds to every note
    std::string name;       // the General MIDI name, from the bank
};

std::vector<GmIndexRow> gm_index_rows(const Op2Bank& bank);

// The index as text: a marked first line naming the bank, a heading, then
// one row a line: file, number, fixed note ("-" for none), offset, name.
std::string gm_index_text(const std::vector<GmIndexRow>& rows, std::string_view bank_name);

// Whether a text is an index that gm_index_text wrote.
bool is_gm_index(std::string_view text);

// The rows of such an index; false when a row cannot be read.
bool parse_gm_index(std::string_view text, std::vector<GmIndexRow>& rows);

}  // namespace importers
