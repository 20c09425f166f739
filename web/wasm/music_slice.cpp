/*
 * Re-encodes an event stream so that it begins at a given tick. One pass over the reader writes
 * through put_event: earlier events other than notes get delta 0, and later ones keep their
 * spacing. Output is appended as the pass goes, so a false return can leave it partly filled.
 */
#include "music_slice.h"

#include "modules/module_reader.h"

namespace web {

namespace {

void put_vlq(std::vector<uint8_t>& out, uint64_t value) {
    uint8_t groups[10];
    int n = 0;
    // Groups are collected lowest first and written highest first, with 0x80 on all but the last:
    // 300 gives 0x2C and 2, written as 82 2C. Testing after the body makes 0 one byte.
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n-- > 1) out.push_back(static_cast<uint8_t>(groups[n] | 0x80));
    out.push_back(groups[0]);
}

// Every event with its own status byte: running status is only a saving.
void put_event(std::vector<uint8_t>& out, uint64_t delta, const fm::Event& e) {
    put_vlq(out, delta);
    using Kind = fm::Event::Kind;
    switch (e.kind) {
        case Kind::meta:
        case Kind::end_of_track:
            out.push_back(0xFF);
            out.push_back(e.meta_type);
            put_vlq(out, e.length);
            out.insert(out.end(), e.data, e.data + e.length);
            break;
        case Kind::sysex:
            out.push_back(e.status);
            put_vlq(out, e.length);
            out.insert(out.end(), e.data, e.data + e.length);
            break;
        case Kind::program_change:
        case Kind::channel_pressure:
            out.push_back(e.status);
            out.push_back(e.data1);
            break;
        default:
            out.push_back(e.status);
            out.push_back(e.data1);
            out.push_back(e.data2);
            break;
    }
}

bool is_note(const fm::Event& e) {
    return e.kind == fm::Event::Kind::note_on || e.kind == fm::Event::Kind::note_off;
}

}  // namespace

bool music_from_tick(const std::vector<uint8_t>& music, uint64_t tick, std::vector<uint8_t>& out) {
    out.clear();
    fm::EventReader reader(music.data(), music.size());
    fm::Event e;
    uint64_t last = tick;
    for (;;) {
        const fm::EventReader::Result r = reader.next(e);
        if (r == fm::EventReader::Result::damaged) return false;
        if (r == fm::EventReader::Result::end) return true;
        if (e.tick < tick && e.kind != fm::Event::Kind::end_of_track) {
            if (!is_note(e)) put_event(out, 0, e);
            continue;
        }
        // An end-of-track before tick is moved up to it, so the unsigned subtraction can't wrap.
        // With tick 100, a first event at 130 gets delta 30.
        const uint64_t at = e.tick < tick ? tick : e.tick;
        put_event(out, at - last, e);
        last = at;
    }
}

}  // namespace web
