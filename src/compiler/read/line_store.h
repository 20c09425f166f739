// Every normalised score line in file order, tagged with its line number and
// voice, in a chain of 16 KB blocks of packed records:
//   block:  next_block (16 bits), records..., a record of length 0 ends it
//   record: length (16), line_number (16), voice_index (signed 16), text, NUL
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compiler/read/line_pos.h"
#include "platform/memory.h"

namespace melodine {

class MemoryService;
struct Reporter;
struct VoiceState;

class LineStore {
public:
    static constexpr uint32_t kBlockUnits = 1024;
    static constexpr uint32_t kCapacity = 16380;  // a record must end at or before this byte
    static constexpr uint32_t kRecordOverhead = 7;

    void start_line_store(MemBlock block);
    // 0, or 1 when memory ran out and reading must stop. Further blocks
    // come from `memory`.
    int store_line(Reporter& report, MemoryService& memory, char* text, uint32_t line_number);
    // The same when the text's length is known.
    int store_line(Reporter& report, MemoryService& memory, char* text, std::size_t length,
                   uint32_t line_number);
    // Room in the current block for the text of a record at most `length`
    // long, or nullptr: the text and its NUL go there, then add_record adds
    // the record around it.
    char* text_room(std::size_t length);
    void add_record(int16_t voice, std::size_t length, uint32_t line_number);
    void end_line_store();
    void release_line_store();

    // The character at pos, and pos moved past it; at a line end, NUL and the
    // first character of the voice's next line (current_line follows), or
    // the null position at the end of the voice. Inline, as every character
    // of the music is read through it; only a line end walks the store.
    uint8_t next_char(VoiceState& voice, LinePos& pos) const {
        if (pos.is_null()) return 0;
        const uint8_t c = *pos.at++;
        if (c != 0) [[likely]]
            return c;
        find_next_line(voice, pos);
        return 0;
    }
    // The character at pos without moving (NUL at a line end or at the end).
    uint8_t peek(LinePos pos) const { return pos.is_null() ? 0 : *pos.at; }

    // Walking records: the first, the one after, null at the end.
    LinePos first_record() const;
    LinePos next_record(LinePos record) const;
    static uint16_t record_length(LinePos r) { return word(r, 0); }
    // The text's length, without its NUL.
    static uint32_t text_length(LinePos r) { return record_length(r) - kRecordOverhead; }
    // The record's line number, however long the score.
    uint32_t line_number(LinePos r) const;
    static int16_t voice_index(LinePos r) { return static_cast<int16_t>(word(r, 4)); }
    const char* text(LinePos r) const { return reinterpret_cast<const char*>(r.at + 6); }
    static LinePos text_start(LinePos r) { return {r.at + 6, r.block}; }

    // The record of a voice's first line (0 for M1), null when it has none.
    LinePos first_line(int voice) const { return first_lines_[static_cast<std::size_t>(voice)]; }
    bool has_music(int voice) const { return !first_line(voice).is_null(); }

    std::size_t block_count() const { return blocks_.size(); }
    uint32_t write_position() const { return write_position_; }
    const uint8_t* block_data(std::size_t i) const { return blocks_[i].data(); }

private:
    static uint16_t word(LinePos r, uint32_t at) {
        const uint8_t* p = r.at + at;
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    void put_word(uint32_t at, uint16_t value);
    void find_next_line(VoiceState& voice, LinePos& pos) const;
    // Skips end-of-block marks: the record at pos, or null at the end.
    LinePos settle(LinePos pos) const;

    std::vector<MemBlock> blocks_;  // the chain, in order
    // Where the line numbers' high 16 bits change: the first record (block,
    // offset) with those bits. Scores of 65,536 lines and more only.
    struct LineHigh {
        uint32_t block;
        uint32_t offset;
        uint32_t high;
    };
    std::vector<LineHigh> line_highs_;
    std::array<LinePos, 16> first_lines_{};
    uint32_t write_position_ = 0;
};

}  // namespace melodine
