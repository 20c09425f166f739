// The ORK module: a 40-byte header of little-endian words, the text area,
// the instrument register sets and the music stream.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "format/ork_format.h"

namespace melodine {

struct Job;

// The module's header as it is built, with the texts that follow it.
struct OrkHeader : ork::Header {
    static constexpr uint16_t kSize = ork::kHeaderSize;
    static constexpr std::size_t kTextArea = ork::kTextArea;

    std::array<uint8_t, kTextArea> text_area{};
    uint16_t text_end = 0;  // next free byte of the text area

    // The header and the used part of the text area, as written to the file.
    void image(uint8_t* out) const;
};

enum class HeaderText { title, composer, remark };

void init_module_header(Job& job);
void append_header_text(Job& job, HeaderText which, char* text);
bool write_module_file(Job& job);
// After the run: a module in place stays when no error came; otherwise the
// older one it replaced comes back (or it is deleted when there was none).
void end_module_file(Job& job);
bool write_header_and_instruments(Job& job);
// The bytes before the music: header, texts and instruments as they are now.
uint32_t module_prefix_size(const Job& job);
uint32_t read_spill_piece(Job& job, int spill_reader);

}  // namespace melodine
