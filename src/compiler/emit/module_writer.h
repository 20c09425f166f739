// The ORK module: a 40-byte header of little-endian words, the text area,
// the instrument register sets and the music stream.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace melodine {

struct Job;

struct OrkHeader {
    static constexpr uint16_t kSize = 40;
    static constexpr std::size_t kTextArea = 2532;

    std::array<char, 4> magic{};
    uint16_t version = 0;
    uint16_t instrument_offset = 0;
    uint16_t music_offset = 0;
    uint16_t ticks_per_quarter = 0;
    uint16_t ticks_per_second = 0;
    uint16_t title_offset = 0;
    uint16_t composer_offset = 0;
    uint16_t remark_offset = 0;
    std::array<uint8_t, 16> channel_in_use{};
    uint16_t instrument_count = 0;
    uint16_t tempo = 0;

    std::array<uint8_t, kTextArea> text_area{};
    uint16_t text_end = 0;  // next free byte of the text area

    // The header and the used part of the text area, as written to the file.
    void image(uint8_t* out) const;
};

enum class HeaderText { title, composer, remark };

void init_module_header(Job& job);
void append_header_text(Job& job, HeaderText which, char* text);
bool write_module_file(Job& job);
bool write_header_and_instruments(Job& job);
// The bytes before the music: header, texts and instruments as they are now.
uint32_t module_prefix_size(const Job& job);
uint32_t read_spill_piece(Job& job, int spill_reader);

}  // namespace melodine
