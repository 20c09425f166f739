// The module's header as the header lines build it: the fixed fields and
// the texts that follow them.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/header/score_settings.h"
#include "format/ork_format.h"

namespace melodine {

struct OrkHeader : ork::Header {
    static constexpr uint16_t kSize = ork::kHeaderSize;
    static constexpr std::size_t kTextArea = ork::kTextArea;

    std::array<uint8_t, kTextArea> text_area{};
    uint16_t text_end = 0;  // next free byte of the text area

    // The header and the used part of the text area, as written to the file.
    void image(uint8_t* out) const;
};

enum class HeaderText { title, composer, remark };

// A header of no texts and no instruments, at the settings' tick rate and tempo.
OrkHeader module_header_for(const ScoreSettings& settings);
// The latest text of a kind replaces the one before.
void append_header_text(OrkHeader& header, HeaderText which, char* text);

}  // namespace melodine
