/*
 * Packs score lines one after another into a chain of blocks and walks them again, either record
 * by record or along one voice. Writing goes to the last block at write_position_; a line that
 * does not fit closes that block and links a new one. start_line_store must come first and
 * end_line_store after the last line, since every walk relies on a zero length to stop. next_char
 * leads into find_next_line at each line end, which keeps the voice's current_line in step.
 */
#include "compiler/read/line_store.h"

#include "compiler/diag/reporter.h"
#include "compiler/interpret/voices.h"
#include "platform/memory.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/read/text.h"

namespace melodine {

// Writes into the last block only, low byte first, as word() reads it.
void LineStore::put_word(uint32_t at, uint16_t value) {
    uint8_t* p = blocks_.back().data() + at;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t LineStore::line_number(LinePos r) const {
    const uint32_t low = word(r, 2);
    if (line_highs_.empty()) return low;
    const auto offset = static_cast<uint32_t>(r.at - blocks_[r.block].data());
    uint32_t high = 0;
    for (const LineHigh& h : line_highs_) {
        if (h.block > r.block || (h.block == r.block && h.offset > offset)) break;
        high = h.high;
    }
    return high << 16 | low;
}

void LineStore::start_line_store(MemBlock block) {
    blocks_.clear();
    line_highs_.clear();
    first_lines_ = {};
    blocks_.push_back(std::move(block));
    put_word(0, 0);
    write_position_ = 2;
}

int LineStore::store_line(Reporter& report, MemoryService& memory, char* text, uint32_t line_number) {
    return store_line(report, memory, text, std::strlen(text), line_number);
}

int LineStore::store_line(Reporter& report, MemoryService& memory, char* text, std::size_t text_length,
                          uint32_t line_number) {
    int16_t voice = -1;
    if (text[0] == 'M' || text[0] == 'm') {
        // The bar comes a few characters in: looked for byte by byte.
        char* bar = text + 1;
        char* const end = text + text_length;
        while (bar != end && *bar != '|') ++bar;
        if (bar == end) {
            report_error(report, at_line(line_number), kErrUnknownLine);
            return 0;
        }
        *bar = '\0';
        // The NUL over the bar ends the number and leaves just the header as the text of the error
        // message.
        const int32_t number = read_decimal(text + 1);
        if (number < 0 || number > 16) {
            report_error(report, at_line(line_number), kErrVoiceHeader, text);
            return 0;
        }
        // Counted before text moves on: "M3|CDE" has length 6 and its bar at 2, so 3 characters
        // remain, for voice 2.
        text_length -= static_cast<std::size_t>(bar + 1 - text);
        text = bar + 1;
        to_upper(text, text_length);
        voice = static_cast<int16_t>(number - 1);
    }
    // After a failure headers are still checked but nothing is stored; 0 lets the reading go on.
    if (report.failed()) return 0;

    char* room = text_room(text_length);
    if (room == nullptr) {
        put_word(write_position_, 0);
        MemBlock block = memory.mem_alloc_units(kBlockUnits);
        if (!block) {
            report_error(report, at_line(line_number), kErrMemory);
            return 1;
        }
        // next_block: the new block's place in the chain, never 0.
        put_word(0, static_cast<uint16_t>(blocks_.size()));
        // The link is written before this, because put_word then turns to the new block.
        blocks_.push_back(std::move(block));
        put_word(0, 0);
        write_position_ = 2;
        // An empty block takes a text of up to 16380 - 2 - 7 = 16371 characters; callers must stay
        // within that.
        room = text_room(text_length);
    }
    std::memcpy(room, text, text_length + 1);
    add_record(voice, text_length, line_number);
    return 0;
}

char* LineStore::text_room(std::size_t length) {
    // From position 16300 a text of 73 characters just fits (16380); the two bytes of the end mark
    // still follow it.
    if (write_position_ + length + kRecordOverhead > kCapacity) return nullptr;
    return reinterpret_cast<char*>(blocks_.back().data() + write_position_ + 6);
}

// The text must already stand where text_room pointed, with nothing stored since. It may be
// shorter than the room asked for; "CDE" makes a record of 3 + 7 = 10 bytes.
void LineStore::add_record(int16_t voice, std::size_t text_length, uint32_t line_number) {
    const auto length = static_cast<uint32_t>(text_length + kRecordOverhead);
    const LinePos record{blocks_.back().data() + write_position_, static_cast<uint32_t>(blocks_.size() - 1)};
    put_word(write_position_, static_cast<uint16_t>(length));
    // The record keeps the low 16 bits; where the high ones change, a
    // note beside the chain says so.
    put_word(write_position_ + 2, static_cast<uint16_t>(line_number));
    const uint32_t high = line_number >> 16;
    if (high != (line_highs_.empty() ? 0 : line_highs_.back().high))
        line_highs_.push_back({static_cast<uint32_t>(blocks_.size() - 1), write_position_, high});
    put_word(write_position_ + 4, static_cast<uint16_t>(voice));
    write_position_ += length;

    // Later lines of the voice leave its first one alone; -1, a line without a voice, must not
    // index the array.
    if (voice >= 0 && first_lines_[static_cast<std::size_t>(voice)].is_null())
        first_lines_[static_cast<std::size_t>(voice)] = record;
}

void LineStore::end_line_store() {
    // write_position_ stays put, so a further record would overwrite the mark.
    if (!blocks_.empty()) put_word(write_position_, 0);
}

void LineStore::release_line_store() {
    blocks_.clear();
    first_lines_ = {};
    write_position_ = 0;
}

LinePos LineStore::settle(LinePos pos) const {
    // pos must be at a record or an end mark; a block without records is passed over too.
    while (word(pos, 0) == 0) {
        if (pos.block + 1 >= blocks_.size()) return {};
        pos = {blocks_[pos.block + 1].data() + 2, pos.block + 1};
    }
    return pos;
}

LinePos LineStore::first_record() const {
    if (blocks_.empty()) return {};
    return settle({blocks_[0].data() + 2, 0});
}

LinePos LineStore::next_record(LinePos record) const {
    return settle({record.at + record_length(record), record.block});
}

void LineStore::find_next_line(VoiceState& voice, LinePos& pos) const {
    // pos is the first byte of the record after the line that just ended.
    // The other voices' lines lie between: passed over block by block, by
    // their lengths alone.
    uint32_t block = pos.block;
    const uint8_t* at = pos.at;
    for (;;) {
        for (uint16_t length = 0; (length = word({at, block}, 0)) != 0; at += length) {
            if (voice_index({at, block}) == voice.voice_index) {
                // Set only when a line is found: at the voice's end current_line stays on its last
                // line and pos becomes null.
                voice.current_line = {at, block};
                pos = text_start(voice.current_line);
                return;
            }
        }
        if (++block >= blocks_.size()) break;
        at = blocks_[block].data() + 2;
    }
    pos = {};
}

}  // namespace melodine
