/*
 * Builds the module's header and packs its texts, each with its NUL, one after another into a
 * fixed area. An offset field counts from the start of the header, so it is kSize plus the text's
 * place in the area, and 0 stands for no text. append_header_text adds at text_end and repoints
 * the field; a replaced text keeps its bytes until compact_texts has to make room.
 */
#include "compiler/header/module_header.h"

#include <cstring>

#include "compiler/read/text.h"

namespace melodine {
namespace {

uint16_t& offset_field(OrkHeader& h, HeaderText which) {
    switch (which) {
        case HeaderText::title: return h.title_offset;
        case HeaderText::composer: return h.composer_offset;
        case HeaderText::remark: return h.remark_offset;
    }
    return h.remark_offset;
}

// Drops the texts no field refers to any longer, keeping the others in order.
void compact_texts(OrkHeader& h) {
    std::array<uint8_t, OrkHeader::kTextArea> area{};
    uint16_t end = 0;
    uint16_t* fields[] = {&h.title_offset, &h.composer_offset, &h.remark_offset};
    // With kSize 40, "A" at 0 and its replacement "BC" at 2, the title field holds 42: "A" matches
    // no field and is dropped, "BC" moves to 0 and the field becomes 40. `end` never passes `at`,
    // so a field already moved cannot match a later text.
    for (uint16_t at = 0; at < h.text_end;) {
        const auto length =
            static_cast<uint16_t>(std::strlen(reinterpret_cast<const char*>(h.text_area.data() + at)) + 1);
        const auto offset = static_cast<uint16_t>(OrkHeader::kSize + at);
        bool used = false;
        for (uint16_t* f : fields) {
            if (*f == offset) {
                *f = static_cast<uint16_t>(OrkHeader::kSize + end);
                used = true;
            }
        }
        if (used) {
            std::memcpy(area.data() + end, h.text_area.data() + at, length);
            end = static_cast<uint16_t>(end + length);
        }
        at = static_cast<uint16_t>(at + length);
    }
    h.text_area = area;
    h.text_end = end;
}

}  // namespace

// `out` needs room for kSize + text_end bytes.
void OrkHeader::image(uint8_t* out) const {
    ork::encode_header(*this, out);
    std::memcpy(out + kSize, text_area.data(), text_end);
}

// The tempo divides here, so it must not be zero.
OrkHeader module_header_for(const ScoreSettings& settings) {
    OrkHeader h;
    h.magic = ork::kMagic;
    h.version = ork::kVersion;
    h.instrument_offset = h.music_offset = h.instrument_count = 0;
    h.title_offset = h.composer_offset = h.remark_offset = 0;
    h.channel_in_use.fill(0);
    h.ticks_per_second = settings.tick_rate;
    h.tempo = settings.tempo;
    h.ticks_per_quarter = static_cast<uint16_t>(60u * h.ticks_per_second / h.tempo);
    h.text_end = 0;
    return h;
}

void append_header_text(OrkHeader& h, HeaderText which, char* text) {
    trim_left(text);
    // A blank text leaves the earlier one of its kind in place.
    if (text[0] == '\0') return;
    const std::size_t length = std::strlen(text) + 1;
    if (h.text_end + length > OrkHeader::kTextArea) compact_texts(h);
    offset_field(h, which) = static_cast<uint16_t>(OrkHeader::kSize + h.text_end);
    std::memcpy(h.text_area.data() + h.text_end, text, length);
    h.text_end = static_cast<uint16_t>(h.text_end + length);
}

}  // namespace melodine
