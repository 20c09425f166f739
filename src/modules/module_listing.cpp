/*
 * Reads a module into ModuleContents and lists it as text or JSON. read_module_contents separates
 * files that are no module from damaged ones, whose header can still be listed.
 * write_module_listing picks text_listing or json_listing; both hand pieces of output to a sink,
 * give up as soon as it returns false, and get their events from walk_events. Damage in the music
 * therefore appears after the events that could be read before it. The small helpers for notes,
 * sides and register sets keep both formats to one reading of the bytes.
 */
#include "modules/module_listing.h"

#include <algorithm>

#include "format/ork_format.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "modules/format_text.h"

namespace fm {

namespace {

// Tick as seconds with `digits` decimals, rounded half up, so the figures
// can be worked out by hand.
std::string seconds_text(uint64_t tick, uint16_t ticks_per_second, int digits) {
    // Without a rate there are no seconds to give; the word is also valid where the JSON listing
    // puts a number.
    if (ticks_per_second == 0) return "null";
    uint64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    // Half the divisor is added before the integer division to round. Tick 1 at 96 a second with 3
    // digits is (1000 + 48) / 96 = 10, printed as 0.010.
    const uint64_t scaled = (tick * scale + ticks_per_second / 2) / ticks_per_second;
    return format("%" PRIu64 ".%0*" PRIu64, scaled / scale, digits, scaled % scale);
}

// Text bytes for the text listing: printable ASCII as it is, the rest as
// C escapes.
std::string quoted(const std::string& bytes) {
    std::string out = "\"";
    // Taking each char as unsigned puts bytes from 0x80 up in the escape branch; as negative
    // values they wouldn't compare as 0x7F or more.
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += format("\\x%02X", unsigned{c});
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The length is given, so a zero byte among the four doesn't cut the text short.
std::string magic_bytes(const OrkModule& m) { return std::string(m.magic.data(), 4); }

// The flags are indexed from 0, the numbers returned count from 1, as in the rest of the listing.
std::vector<int> channels_in_use(const OrkModule& m) {
    std::vector<int> used;
    for (int c = 0; c < 16; ++c)
        if (m.channel_in_use[c] != 0) used.push_back(c + 1);
    return used;
}

// Null for a value that is neither mode; callers must test for it before they use the name.
const char* mode_name(uint8_t value) { return value == 0 ? "melody" : value == 1 ? "percussion" : nullptr; }

// What a controller of the compiler's means, for the text listing.
std::string controller_meaning(uint8_t number, uint8_t value) {
    switch (number) {
        case kMarkerController: return format("marker %u", unsigned{value});
        case kModeController: {
            const char* mode = mode_name(value);
            return mode ? std::string("mode ") + mode : "mode unknown";
        }
        case kSidesController: {
            const SideSetting s = side_setting(value);
            return std::string(s.left ? "left" : "right") + " side " + (s.on ? "on" : "off");
        }
        // An empty meaning tells event_text to print the bare controller and value.
        default: return "";
    }
}

std::string note_text(uint8_t note) { return format("%u (%s)", unsigned{note}, note_name(note).c_str()); }

std::string event_text(const Event& e) {
    switch (e.kind) {
        case Event::Kind::note_on:
            // In MIDI a note on with velocity 0 ends the note, so it is listed as a note off,
            // without a velocity.
            if (e.data2 == 0) return "note off " + note_text(e.data1);
            return "note on " + note_text(e.data1) + format(" velocity %u", unsigned{e.data2});
        case Event::Kind::note_off:
            return "note off " + note_text(e.data1) + format(" velocity %u", unsigned{e.data2});
        case Event::Kind::key_pressure:
            return "key pressure " + note_text(e.data1) + format(" value %u", unsigned{e.data2});
        case Event::Kind::controller: {
            std::string text = format("controller %u value %u", unsigned{e.data1}, unsigned{e.data2});
            const std::string meaning = controller_meaning(e.data1, e.data2);
            return meaning.empty() ? text : text + ": " + meaning;
        }
        case Event::Kind::program_change: return format("program change %u", unsigned{e.data1});
        case Event::Kind::channel_pressure: return format("channel pressure %u", unsigned{e.data1});
        case Event::Kind::pitch_bend:
            // The first data byte holds the low seven bits and the second the high seven: bytes 0
            // and 64 give 64 * 128 = 8192, the centre.
            return format("pitch bend %u", unsigned{e.data1} | unsigned{e.data2} << 7);
        case Event::Kind::sysex: return format("sysex 0x%02X length %u", unsigned{e.status}, e.length);
        case Event::Kind::meta: return format("meta 0x%02X length %u", unsigned{e.meta_type}, e.length);
        case Event::Kind::end_of_track: return "end of track";
    }
    return "";
}

// Status bytes from 0xF0 up belong to system and meta events, whose low four bits are not a
// channel.
bool is_channel_event(const Event& e) { return e.status >= 0x80 && e.status < 0xF0; }

std::string event_line(const Event& e, uint16_t ticks_per_second) {
    const std::string channel = is_channel_event(e) ? format("%u", e.channel + 1u) : "-";
    // The widths 8, 9 and 7 match the column heads that text_listing prints above the events, so
    // the two must change together.
    return format("%8" PRIu64 "  %9s  %7s  ", e.tick, seconds_text(e.tick, ticks_per_second, 3).c_str(),
                  channel.c_str()) +
           event_text(e) + "\n";
}

std::string operator_text(const OperatorFields& op) {
    std::string flags;
    // Adds the name of a set flag, with a space only between names; an empty result is printed as
    // "none".
    auto flag = [&](bool on, const char* name) {
        if (!on) return;
        if (!flags.empty()) flags += ' ';
        flags += name;
    };
    flag(op.tremolo, "tremolo");
    flag(op.vibrato, "vibrato");
    flag(op.sustained, "sustained");
    flag(op.key_scale_rate, "key-scale-rate");
    return format(
        "multiplier %d, total level %d, attack %d, decay %d, sustain %d, release %d, "
        "waveform %d, key scale level %d, flags %s",
        op.multiplier, op.total_level, op.attack, op.decay, op.sustain, op.release, op.waveform,
        op.key_scale_level, flags.empty() ? "none" : flags.c_str());
}

// Hands each event of the music to `each` (false from it stops the walk);
// `damage` is then the contents' own damage or what the walk found.
template <class Each>
bool walk_events(const ModuleContents& c, std::string& damage, Each each) {
    // The return value says only whether `each` let the walk finish. Damage found on the way still
    // returns true and is reported through `damage`, so callers must look at both.
    damage = c.damage;
    // Once damage is known, the events stored by read_module_contents are replayed instead of
    // reading the stream again. For an unsound structure that list is empty, because reading
    // stopped at the header.
    if (!c.structure_sound || !damage.empty()) {
        return std::all_of(c.events.begin(), c.events.end(), [&each](const Event& e) { return each(e); });
    }
    EventReader reader(c.module.music.data(), c.module.music.size());
    Event e;
    for (;;) {
        const EventReader::Result r = reader.next(e);
        if (r == EventReader::Result::end) return true;
        if (r == EventReader::Result::damaged) {
            damage = reader.error();
            return true;
        }
        // An event handed over here may still point into the module's music block, so `each` must
        // not keep it beyond the life of the contents.
        if (!each(e)) return false;
    }
}

bool text_listing(const ModuleContents& c, bool events_only, const ListingSink& sink, std::string& damage) {
    const OrkModule& m = c.module;
    std::string out;
    if (!events_only) {
        std::string channels;
        for (int ch : channels_in_use(m)) channels += (channels.empty() ? "" : " ") + std::to_string(ch);
        out += "header\n";
        out += "  magic              " + quoted(magic_bytes(m)) + "\n";
        out += format("  version            0x%04X\n", unsigned{m.version});
        out += format("  instrument offset  %u\n", unsigned{m.instrument_offset});
        out += format("  music offset       %u\n", unsigned{m.music_offset});
        out += format("  ticks per quarter  %u\n", unsigned{m.ticks_per_quarter});
        out += format("  ticks per second   %u\n", unsigned{m.ticks_per_second});
        out += format("  title offset       %u\n", unsigned{m.title_offset});
        out += format("  composer offset    %u\n", unsigned{m.composer_offset});
        out += format("  remark offset      %u\n", unsigned{m.remark_offset});
        out += "  channels in use    " + (channels.empty() ? std::string("none") : channels) + "\n";
        out += format("  instrument count   %u\n", unsigned{m.instrument_count});
        out += format("  tempo              %u\n", unsigned{m.tempo});
        // When the structure is not sound only the header was decoded, so texts, instruments and
        // the event heading are left out.
        if (c.structure_sound) {
            auto text = [](uint16_t offset, const std::string& t) {
                // Offset 0 means there is no text, which is different from an empty text at a real
                // offset: that one prints as a pair of quotes.
                return offset == 0 ? std::string("none") : quoted(t);
            };
            out += "\ntexts\n";
            out += "  title     " + text(m.title_offset, m.title) + "\n";
            out += "  composer  " + text(m.composer_offset, m.composer) + "\n";
            out += "  remark    " + text(m.remark_offset, m.remark) + "\n";
            out += "\ninstruments\n";
            if (m.instruments.empty()) out += "  none\n";
            for (std::size_t i = 0; i < m.instruments.size(); ++i) {
                const RegisterSet& set = m.instruments[i];
                out += format("  %3zu ", i);
                for (uint8_t b : set) out += format(" %02X", unsigned{b});
                const RegisterSetFields f = decode_register_set(set);
                out += "\n       modulator: " + operator_text(f.modulator) + "\n";
                out += "       carrier:   " + operator_text(f.carrier) + "\n";
                out += format("       feedback %d, connection %d (%s)\n", f.feedback, f.connection,
                              f.connection ? "additive" : "frequency modulation");
            }
            out += "\nevents\n";
            out += "    tick    seconds  channel  event\n";
        }
    }
    // Everything before the events goes out as one piece; with events_only that piece is an empty
    // string.
    if (!sink(out)) return false;
    if (!walk_events(c, damage, [&](const Event& e) { return sink(event_line(e, m.ticks_per_second)); }))
        return false;
    // Damage comes last, after the events that were read before it.
    return damage.empty() || sink("damaged: " + damage + "\n");
}

std::string json_operator(const OperatorFields& op) {
    auto b = [](bool v) { return v ? "true" : "false"; };
    return format(
        "{\"multiplier\": %d, \"total_level\": %d, \"attack\": %d, \"decay\": %d, "
        "\"sustain\": %d, \"release\": %d, \"waveform\": %d, \"key_scale_level\": %d, "
        "\"tremolo\": %s, \"vibrato\": %s, \"sustained\": %s, \"key_scale_rate\": %s}",
        op.multiplier, op.total_level, op.attack, op.decay, op.sustain, op.release, op.waveform,
        op.key_scale_level, b(op.tremolo), b(op.vibrato), b(op.sustained), b(op.key_scale_rate));
}

const char* json_kind(const Event& e) {
    switch (e.kind) {
        // A note on with velocity 0 is named note_off here too; the raw status byte printed beside
        // it still shows how it was stored.
        case Event::Kind::note_on: return e.data2 == 0 ? "note_off" : "note_on";
        case Event::Kind::note_off: return "note_off";
        case Event::Kind::key_pressure: return "key_pressure";
        case Event::Kind::controller: return "controller";
        case Event::Kind::program_change: return "program_change";
        case Event::Kind::channel_pressure: return "channel_pressure";
        case Event::Kind::pitch_bend: return "pitch_bend";
        case Event::Kind::sysex: return "sysex";
        case Event::Kind::meta: return "meta";
        case Event::Kind::end_of_track: return "end_of_track";
    }
    return "";
}

std::string json_event(const Event& e, uint16_t ticks_per_second) {
    // The seconds go in as text without quotes, so they read as a JSON number, or as null when the
    // rate is 0.
    std::string out = format("{\"tick\": %" PRIu64
                             ", \"seconds\": %s, \"offset\": %zu, "
                             "\"status\": %u, \"kind\": \"%s\"",
                             e.tick, seconds_text(e.tick, ticks_per_second, 6).c_str(), e.offset,
                             unsigned{e.status}, json_kind(e));
    // The key is left out, not set to null, for system and meta events.
    if (is_channel_event(e)) out += format(", \"channel\": %u", e.channel + 1u);
    // Appends the note's number and name for the kinds whose first data byte is a note.
    auto note = [&] {
        out += format(R"(, "note": %u, "name": "%s")", unsigned{e.data1}, note_name(e.data1).c_str());
    };
    switch (e.kind) {
        case Event::Kind::note_on:
        case Event::Kind::note_off:
            note();
            out += format(", \"velocity\": %u", unsigned{e.data2});
            break;
        case Event::Kind::key_pressure:
            note();
            out += format(", \"value\": %u", unsigned{e.data2});
            break;
        case Event::Kind::controller:
            out += format(R"(, "controller": %u, "value": %u)", unsigned{e.data1}, unsigned{e.data2});
            if (e.data1 == kMarkerController) {
                out += format(", \"marker\": %u", unsigned{e.data2});
            } else if (e.data1 == kModeController) {
                const char* mode = mode_name(e.data2);
                // A mode value other than 0 or 1 gives JSON null, so the quotes belong to the
                // named case only.
                out += mode ? format(R"(, "mode": "%s")", mode) : R"(, "mode": null)";
            } else if (e.data1 == kSidesController) {
                const SideSetting s = side_setting(e.data2);
                out +=
                    format(R"(, "side": "%s", "on": %s)", s.left ? "left" : "right", s.on ? "true" : "false");
            }
            break;
        case Event::Kind::program_change: out += format(", \"program\": %u", unsigned{e.data1}); break;
        case Event::Kind::channel_pressure: out += format(", \"value\": %u", unsigned{e.data1}); break;
        case Event::Kind::pitch_bend:
            out += format(", \"value\": %u", unsigned{e.data1} | unsigned{e.data2} << 7);
            break;
        case Event::Kind::meta:
            out += format(R"(, "type": %u, "length": %u)", unsigned{e.meta_type}, e.length);
            break;
        case Event::Kind::sysex: out += format(", \"length\": %u", e.length); break;
        case Event::Kind::end_of_track: break;
    }
    return out + "}";
}

// The output reaches the sink as an opening piece, one piece per event and a closing piece. Only
// the pieces joined together are valid JSON, so a sink that stops early leaves an unfinished
// object.
bool json_listing(const ModuleContents& c, bool events_only, const ListingSink& sink, std::string& damage) {
    const OrkModule& m = c.module;
    std::string out = "{\n";
    if (!events_only) {
        std::string channels;
        for (int ch : channels_in_use(m)) channels += (channels.empty() ? "" : ", ") + std::to_string(ch);
        out += R"(  "header": {"magic": )" + json_string(magic_bytes(m));
        out += format(
            ", \"version\": %u, \"instrument_offset\": %u, \"music_offset\": %u, "
            "\"ticks_per_quarter\": %u, \"ticks_per_second\": %u, \"title_offset\": %u, "
            "\"composer_offset\": %u, \"remark_offset\": %u",
            unsigned{m.version}, unsigned{m.instrument_offset}, unsigned{m.music_offset},
            unsigned{m.ticks_per_quarter}, unsigned{m.ticks_per_second}, unsigned{m.title_offset},
            unsigned{m.composer_offset}, unsigned{m.remark_offset});
        out += ", \"channels_in_use\": [" + channels + "]";
        out += format(", \"instrument_count\": %u, \"tempo\": %u},\n", unsigned{m.instrument_count},
                      unsigned{m.tempo});
        if (c.structure_sound) {
            auto text = [](uint16_t offset, const std::string& t) {
                // null stands without quotes, so a missing text can be told from a text that reads
                // "null".
                return offset == 0 ? std::string("null") : json_string(t);
            };
            out += R"(  "texts": {"title": )" + text(m.title_offset, m.title) +
                   ", \"composer\": " + text(m.composer_offset, m.composer) +
                   ", \"remark\": " + text(m.remark_offset, m.remark) + "},\n";
            out += "  \"instruments\": [";
            for (std::size_t i = 0; i < m.instruments.size(); ++i) {
                const RegisterSet& set = m.instruments[i];
                std::string bytes;
                for (uint8_t b : set) bytes += (bytes.empty() ? "" : ", ") + std::to_string(b);
                const RegisterSetFields f = decode_register_set(set);
                // The comma goes before each instrument but the first, since JSON allows none
                // after the last.
                out += i == 0 ? "\n" : ",\n";
                out += format("    {\"index\": %zu, \"bytes\": [%s],\n", i, bytes.c_str());
                out += "     \"modulator\": " + json_operator(f.modulator) + ",\n";
                out += "     \"carrier\": " + json_operator(f.carrier) + ",\n";
                out += format(R"(     "feedback": %d, "connection": %d})", f.feedback, f.connection);
            }
            // An empty list closes on the line it was opened on; otherwise the bracket gets a line
            // of its own.
            out += m.instruments.empty() ? "],\n" : "\n  ],\n";
        }
    }
    // Set here because walk_events, which also sets it, is skipped when the structure is not
    // sound.
    damage = c.damage;
    if (c.structure_sound) {
        out += "  \"events\": [";
        if (!sink(out)) return false;
        // The opening piece has already been handed over; without this the closing piece would
        // repeat it.
        out.clear();
        bool first = true;
        if (!walk_events(c, damage, [&](const Event& e) {
                // `first` picks the separator, so a comma stands only between events. It is
                // cleared whatever the sink answers, and the answer then decides whether the walk
                // goes on.
                const bool ok = sink((first ? "\n    " : ",\n    ") + json_event(e, m.ticks_per_second));
                first = false;
                return ok;
            }))
            return false;
        // `first` is still true only if no event was written, so the list closes as [].
        out += first ? "],\n" : "\n  ],\n";
    }
    // The error key has to come after the events, because damage in the stream is known only once
    // the walk is over.
    out += "  \"error\": " + (damage.empty() ? std::string("null") : json_string(damage)) + "\n";
    return sink(out + "}\n");
}

}  // namespace

// Returns false only for a file that is too short for a header or lacks the magic. A damaged
// module returns true with `damage` set, so callers must check that field as well.
bool read_module_contents(const std::vector<uint8_t>& file, ModuleContents& c, std::string& error,
                          bool keep_events) {
    c = ModuleContents{};
    std::string why;
    if (!parse_module(file, c.module, why)) {
        // The size is tested first, so the comparison and the header decoding below run only on
        // files of at least kHeaderSize bytes.
        if (file.size() < kHeaderSize ||
            std::memcmp(file.data(), ork::kMagic.data(), ork::kMagic.size()) != 0) {
            error = why;
            return false;
        }
        // A module all the same: its header can still be shown.
        decode_header(file, c.module);
        // structure_sound stays false here, which is what makes the listings stop after the
        // header.
        c.damage = why;
        return true;
    }
    c.structure_sound = true;
    // Without stored events the stream isn't read here, so damage in the music shows only when
    // walk_events goes through it.
    if (!keep_events) return true;
    EventReader reader(c.module.music.data(), c.module.music.size());
    Event e;
    for (;;) {
        const EventReader::Result r = reader.next(e);
        if (r == EventReader::Result::end) break;
        if (r == EventReader::Result::damaged) {
            // The events before the damage stay in the list, and end_tick stays at the last of
            // them.
            c.damage = reader.error();
            break;
        }
        // The payload points into the music block; the copy must not.
        e.data = nullptr;
        c.events.push_back(e);
        c.end_tick = e.tick;
    }
    return true;
}

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    return read_module_file(path, bytes, error);
}

std::string note_name(int note) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Octaves are numbered so that note 60 is C4: 60 / 12 - 1 = 4. Note 69 has remainder 9 and
    // gives A4, and note 0 gives C-1.
    const int octave = note / 12 - 1;  // note numbers are never negative here
    return kNames[note % 12] + std::to_string(octave);
}

// Bit 6 chooses the side and bit 5 switches it: 0x60 is left on, 0x40 left off, 0x20 right on and
// 0 right off.
SideSetting side_setting(uint8_t value) { return {(value & 0x40) != 0, (value & 0x20) != 0}; }

// Together with starts_note this splits the note on events by velocity, so each counts as a start
// or an end, not both.
bool ends_note(const Event& e) {
    return e.kind == Event::Kind::note_off || (e.kind == Event::Kind::note_on && e.data2 == 0);
}

bool starts_note(const Event& e) { return e.kind == Event::Kind::note_on && e.data2 != 0; }

RegisterSetFields decode_register_set(const RegisterSet& set) {
    // The first ten bytes come in pairs, modulator then carrier, one pair for each of the OPL
    // register groups 20, 40, 60, 80 and E0; `half` picks 0 for the modulator or 1 for the
    // carrier.
    auto op = [&](int half) {
        const uint8_t r20 = set[0 + half], r40 = set[2 + half], r60 = set[4 + half], r80 = set[6 + half],
                      rE0 = set[8 + half];
        OperatorFields f{};
        f.tremolo = r20 & 0x80;
        f.vibrato = r20 & 0x40;
        f.sustained = r20 & 0x20;
        f.key_scale_rate = r20 & 0x10;
        // A first byte of 0x21 thus means sustained with multiplier 1, and the other three flags
        // off.
        f.multiplier = r20 & 0x0F;
        // The key scale level takes the top two bits and the total level the lower six: 0x8F gives
        // 2 and 15.
        f.key_scale_level = r40 >> 6;
        f.total_level = r40 & 0x3F;
        f.attack = r60 >> 4;
        f.decay = r60 & 0x0F;
        f.sustain = r80 >> 4;
        f.release = r80 & 0x0F;
        f.waveform = rE0 & 0x03;
        return f;
    };
    // Byte 10 serves both operators: 0x0E gives feedback 7 and connection 0.
    return {op(0), op(1), (set[10] >> 1) & 0x07, set[10] & 0x01};
}

bool write_module_listing(const ModuleContents& contents, const ListingOptions& options,
                          const ListingSink& sink, std::string& damage) {
    return options.json ? json_listing(contents, options.events_only, sink, damage)
                        : text_listing(contents, options.events_only, sink, damage);
}

std::string module_listing(const ModuleContents& contents, const ListingOptions& options) {
    std::string out, damage;
    // The sink accepts every piece, so the whole listing is held in memory. `damage` can be
    // dropped because both formats write it into the listing itself.
    write_module_listing(
        contents, options,
        [&](const std::string& piece) {
            out += piece;
            return true;
        },
        damage);
    return out;
}

std::string json_string(const std::string& bytes) {
    std::string out = "\"";
    for (const unsigned char c : bytes) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c >= 0x7F)
                    out += format("\\u%04x", unsigned{c});
                else
                    out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace fm
