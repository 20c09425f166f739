// The staff's own WebAssembly, loaded with the staff: a compile's music
// (packed by the page's main module) in, ABC out, one tune per system with
// each note's place in its text.
#include <emscripten/emscripten.h>

#include "json_text.h"
#include "melo/export/abc.h"
#include "music_record.h"
#include "out_buffer.h"

extern "C" {

// {"systems": [{"first": measure, "abc": text, "notes": [from, to, note, ...]}, ...]};
// 1 with a message when the record is broken.
EMSCRIPTEN_KEEPALIVE int mw_staff_abc(const uint8_t* record, std::size_t size, int measures_each) {
    melodine::ScoreMusic music;
    if (!web::unpack_music({record, size}, music)) {
        web::set_out(std::string_view("the music did not reach the staff whole"));
        return 1;
    }
    const auto score = melo::notation::build_notation(music);
    const auto systems = melo::notation::write_abc_systems(score, static_cast<std::size_t>(measures_each));
    std::string j = "{\"systems\":[";
    for (std::size_t i = 0; i < systems.size(); ++i) {
        const auto& s = systems[i];
        if (i > 0) j += ",";
        j += "{\"first\":" + std::to_string(s.first_measure) + ",\"abc\":" + web::utf8_json_string(s.text) +
             ",\"notes\":[";
        for (std::size_t n = 0; n < s.notes.size(); ++n) {
            if (n > 0) j += ",";
            j += std::to_string(s.notes[n].from) + "," + std::to_string(s.notes[n].to) + "," +
                 std::to_string(s.notes[n].note);
        }
        j += "]}";
    }
    web::set_out(j + "]}");
    return 0;
}

}  // extern "C"
