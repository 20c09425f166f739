// Standard MIDI Files made from note lists, for the import tests. Times are
// in the score's units (480 to a quarter) and become ticks of `division`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace midi_import::testing {

struct Note {
    uint32_t start = 0;  // units
    uint32_t length = 480;
    uint8_t key = 60;
    uint8_t channel = 0;
    uint8_t velocity = 100;
    int jitter = 0;  // ticks the file's onset lies off the grid
};

struct Tempo {
    uint32_t at = 0;  // units
    int bpm = 120;
    uint32_t usec = 0;  // microseconds a quarter, in place of `bpm` when set
};

// A channel event as its bytes (status first), in its channel's track.
struct Raw {
    uint32_t at = 0;  // units
    std::vector<uint8_t> bytes;
};

struct Meter {
    uint32_t at = 0;
    int numerator = 4;
    int denominator = 4;
};

struct Song {
    std::vector<Note> notes;
    std::vector<Tempo> tempos{{0, 120}};
    std::vector<Meter> meters;
    std::vector<std::pair<uint8_t, uint8_t>> programs;  // channel, program at 0
    std::vector<Raw> raw;
    int sharps = 99;  // a key signature (major) when -7 to 7
    std::string name = "Test song";
    uint16_t division = 480;
};

inline void put_vlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do groups[n++] = v & 0x7F, v >>= 7;
    while (v);
    while (n--) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

inline void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A track of (tick, bytes) events; running status for repeated note statuses.
inline std::vector<uint8_t> track(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> events) {
    // At one tick, note-offs (velocity 0) before anything else.
    auto is_off = [](const std::vector<uint8_t>& e) {
        return (e[0] & 0xF0) == 0x90 && e.size() == 3 && e[2] == 0;
    };
    std::stable_sort(events.begin(), events.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return is_off(a.second) && !is_off(b.second);
    });
    std::vector<uint8_t> body;
    uint32_t now = 0;
    uint8_t running = 0;
    for (const auto& [tick, bytes] : events) {
        put_vlq(body, tick - now);
        now = tick;
        if (bytes[0] < 0xF0 && bytes[0] == running) {
            body.insert(body.end(), bytes.begin() + 1, bytes.end());
        } else {
            body.insert(body.end(), bytes.begin(), bytes.end());
            running = bytes[0] < 0xF0 ? bytes[0] : 0;
        }
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> chunk{'M', 'T', 'r', 'k'};
    put_be(chunk, static_cast<uint32_t>(body.size()), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

// Format 1: a conductor track with the name, tempos and meters, then the
// notes of each channel in a track of their own.
inline std::vector<uint8_t> make_midi(const Song& song) {
    auto ticks = [&](uint32_t units) { return units * song.division / 480; };
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> conductor;
    std::vector<uint8_t> name{0xFF, 0x03, static_cast<uint8_t>(song.name.size())};
    name.insert(name.end(), song.name.begin(), song.name.end());
    conductor.emplace_back(0, name);
    for (const Tempo& t : song.tempos) {
        const uint32_t usec = t.usec ? t.usec : 60000000u / static_cast<uint32_t>(t.bpm);
        conductor.emplace_back(
            ticks(t.at), std::vector<uint8_t>{0xFF, 0x51, 0x03, static_cast<uint8_t>(usec >> 16),
                                              static_cast<uint8_t>(usec >> 8), static_cast<uint8_t>(usec)});
    }
    for (const Meter& m : song.meters) {
        uint8_t power = 0;
        while ((1 << power) < m.denominator) ++power;
        conductor.emplace_back(
            ticks(m.at),
            std::vector<uint8_t>{0xFF, 0x58, 0x04, static_cast<uint8_t>(m.numerator), power, 24, 8});
    }
    if (song.sharps >= -7 && song.sharps <= 7)
        conductor.emplace_back(0,
                               std::vector<uint8_t>{0xFF, 0x59, 0x02, static_cast<uint8_t>(song.sharps), 0});
    std::vector<std::vector<uint8_t>> tracks{track(conductor)};
    for (int channel = 0; channel < 16; ++channel) {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> events;
        for (auto [c, program] : song.programs)
            if (c == channel)
                events.emplace_back(0, std::vector<uint8_t>{static_cast<uint8_t>(0xC0 | c), program});
        bool any = false;
        for (const Raw& r : song.raw)
            if ((r.bytes[0] & 0x0F) == channel) events.emplace_back(ticks(r.at), r.bytes), any = true;
        for (const Note& n : song.notes) {
            if (n.channel != channel) continue;
            any = true;
            const auto on = static_cast<uint32_t>(static_cast<int>(ticks(n.start)) + n.jitter);
            const auto status = static_cast<uint8_t>(0x90 | channel);
            // Note-offs as note-ons of velocity 0, so running status carries them.
            events.emplace_back(ticks(n.start + n.length), std::vector<uint8_t>{status, n.key, 0});
            events.emplace_back(on, std::vector<uint8_t>{status, n.key, n.velocity});
        }
        if (any) tracks.push_back(track(events));
    }
    std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    put_be(out, static_cast<uint32_t>(tracks.size()), 2);
    put_be(out, song.division, 2);
    for (const auto& t : tracks) out.insert(out.end(), t.begin(), t.end());
    return out;
}

}  // namespace midi_import::testing
