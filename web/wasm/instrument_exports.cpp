// Instrument files for the page's instrument editor: the field table, the
// text form and back, from the one owner of the field names and ranges.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "instrument/instrument_text.h"
#include "modules/module_listing.h"
#include "out_buffer.h"

namespace {

std::string field_json(const instrument::Field& f) {
    static const char* const kKinds[] = {"number", "flag", "choice"};
    static const char* const kOps[] = {"", "modulator", "carrier"};
    std::string j = "{\"key\":" + fm::json_string(std::string(f.key));
    j += ",\"op\":\"" + std::string(kOps[static_cast<int>(f.op)]) + "\"";
    j += ",\"name\":" + fm::json_string(std::string(f.name));
    j += ",\"byte\":" + std::to_string(f.byte) + ",\"shift\":" + std::to_string(f.shift);
    j += ",\"bits\":" + std::to_string(f.bits) + ",\"high\":" + std::to_string(f.high());
    j += ",\"kind\":\"" + std::string(kKinds[static_cast<int>(f.kind)]) + "\",\"choices\":[";
    for (std::size_t i = 0; i < f.choices.size(); ++i)
        j += (i > 0 ? "," : "") + fm::json_string(std::string(f.choices[i]));
    j += "],\"range\":" + fm::json_string(instrument::range_text(f));
    j += ",\"meaning\":" + fm::json_string(std::string(f.meaning));
    return j + ",\"hint\":" + fm::json_string(std::string(f.hint)) + "}";
}

}  // namespace

extern "C" {

// The fields as JSON: [{key, op, name, byte, shift, bits, high, kind,
// choices, range, meaning, hint}], in the text form's order.
EMSCRIPTEN_KEEPALIVE void mw_instrument_fields() {
    std::string j = "[";
    for (const instrument::Field& f : instrument::fields()) j += (j.size() > 1 ? "," : "") + field_json(f);
    web::set_out(j + "]");
}

// The text form of a file's bytes; 1 with the reason when they are no
// instrument file.
EMSCRIPTEN_KEEPALIVE int mw_instrument_text(const uint8_t* data, std::size_t size) {
    instrument::InstrumentFile file;
    std::string error;
    if (!instrument::read_instrument_file({data, size}, file, error)) {
        web::set_out(error);
        return 1;
    }
    web::set_out(instrument::instrument_text(file));
    return 0;
}

// The file's bytes of a text form; 1 with the errors as JSON
// ([{line, message}]) when it has some.
EMSCRIPTEN_KEEPALIVE int mw_instrument_parse(const char* text, std::size_t size) {
    instrument::InstrumentFile file;
    const std::vector<instrument::TextError> errors = instrument::parse_instrument_text({text, size}, file);
    if (errors.empty()) {
        web::set_out(instrument::file_bytes(file));
        return 0;
    }
    std::string j = "[";
    for (const instrument::TextError& e : errors)
        j += (j.size() > 1 ? "," : "") + std::string("{\"line\":") + std::to_string(e.line) +
             ",\"message\":" + fm::json_string(e.message) + "}";
    web::set_out(j + "]");
    return 1;
}

}  // extern "C"
