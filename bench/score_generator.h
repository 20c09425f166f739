// Generates large, clean scores for benchmarks and for the tests that need a
// compile to take a while: up to 16 voices in systems of two bars per voice
// line, with every kind of note (degrees with accidentals, rests, eighths to
// sixteenths, triplets, dots, extensions, ties, ties and holds across bar
// lines, octave marks, the letters X to Z), markers and switches (velocity
// ramps, sides, markers, mode, octave, instruments, and in voice 1 time
// signature, tempo and key). Every bar adds up to its time signature, so a
// compile reports nothing.
#pragma once

#include <cstdint>
#include <array>
#include <string>
#include <vector>

namespace melodine::bench {

struct ScoreShape {
    std::size_t bytes = 1 << 20;  // stop once the score is at least this long
    int voices = 16;              // 1 to 16
    bool instruments = false;     // use [INS=PIANO] and [INS=ORGAN]
    uint32_t seed = 1;
};

struct GeneratedScore {
    std::string text;
    uint64_t notes = 0;  // note and rest characters
    uint64_t bars = 0;   // per voice
};

class ScoreGenerator {
public:
    explicit ScoreGenerator(uint32_t seed) : state_(seed * 2654435761u + 1) {}

    GeneratedScore generate(const ScoreShape& shape) {
        GeneratedScore g;
        std::string& s = g.text;
        s.reserve(shape.bytes + 4096);
        s += ".TITLE Generated score\n.COMPOSER melodine bench\n.REMARK " + std::to_string(shape.voices) +
             " voices\n.TEMPO 120\n.TICK 96\n";
        if (shape.voices == 16) s += ".CHANNEL 16 16\n";
        int beats = 4;  // of the current bar: 4/4, or 3 for 3/4 and 6/8
        uint64_t system = 0;
        while (s.size() < shape.bytes) {
            // Voice 1 opens a system with the switches that act on all voices.
            std::string opening;
            if (system % 8 == 7) {
                const int b = pick(3) == 0 ? 3 : 4;
                if (b != beats) opening += b == 3 ? (pick(2) == 0 ? "[T=3/4]" : "[T=6/8]") : "[T=4/4]";
                beats = b;
            }
            // A tempo change re-bases the times, which keeps them far from 32 bits.
            if (system % 16 == 5) opening += pick(2) == 0 ? "[S=120]" : "[S=132]";
            if (system % 32 == 9) {
                static const char* keys[] = {"[1=C]", "[1=G]", "[1=F]", "[1=@B]", "[1=D]"};
                opening += keys[pick(5)];
            }
            for (int v = 1; v <= shape.voices; ++v) {
                std::string line;
                uint64_t notes = 0;
                for (int attempt = 0; attempt < 4; ++attempt) {
                    notes = 0;
                    line.clear();
                    line.push_back('M');
                    line += std::to_string(v);
                    line += '|';
                    if (v == 1) line += opening;
                    line += voice_switches(v, shape.instruments);
                    line += bars(beats, attempt < 3, notes);
                    if (line.size() <= 150) break;
                }
                s += line;
                s += '\n';
                g.notes += notes;
            }
            g.bars += 2;
            ++system;
        }
        return g;
    }

private:
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int pick(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

    std::string degree() {
        std::string d;
        const int a = pick(16);
        if (a == 0)
            d += '#';
        else if (a == 1)
            d += '@';
        else if (a == 2)
            d += '~';
        d += static_cast<char>('1' + pick(7));
        return d;
    }

    // N degrees, drawn from the last to the first. The operands of `+` have
    // no fixed order: gcc took them so, clang the other way, and the same
    // seed gave two scores. Drawn here in gcc's order, every score stays
    // the one earlier runs of the checks and benchmarks used.
    template <std::size_t N>
    std::array<std::string, N> degrees() {
        std::array<std::string, N> d;
        for (std::size_t i = N; i-- > 0;) d[i] = degree();
        return d;
    }

    // One beat (480 units) of music.
    std::string beat(uint64_t& notes) {
        switch (pick(14)) {
            case 0: {
                notes += 2;
                const auto d = degrees<2>();
                return d[0] + "/" + d[1] + "/";
            }
            case 1: {
                notes += 2;
                const auto d = degrees<2>();
                return d[0] + d[1] + "/";
            }
            case 2: {
                notes += 4;
                const auto d = degrees<4>();
                return d[0] + "//" + d[1] + "//" + d[2] + "//" + d[3] + "//";
            }
            case 3: {
                notes += 3;
                const auto d = degrees<3>();
                return d[0] + d[1] + d[2] + "T/";
            }
            case 4: {
                notes += 2;
                const auto d = degrees<2>();
                return d[0] + "./" + d[1] + "//";
            }
            case 5: notes += 1; return "0 ";
            case 6: notes += 2; return "0/" + degree() + "/";
            case 7: {
                notes += 2;
                const auto d = degrees<2>();
                return "+" + d[0] + "/_" + d[1] + "/";
            }
            case 8: notes += 1; return std::string("P") + degree() + " ";
            case 9: notes += 2; return pick(2) == 0 ? "X/Y/" : "Z/X/";
            case 10: notes += 1; return "[C]" + degree() + " [D]";
            default: notes += 1; return degree() + " ";
        }
    }

    // Two beats or three.
    std::string long_note(int& length, uint64_t& notes) {
        const std::string d = std::string(1, static_cast<char>('1' + pick(7)));
        switch (pick(6)) {
            case 0:
                length = 2;
                notes += 1;
                return d + "- ";
            case 1:
                length = 2;
                notes += 2;
                return d + "^" + d + " ";
            case 2:
                length = 2;
                notes += 2;
                return d + ". " + degree() + "/";
            case 3: {
                length = 2;
                notes += 3;
                const auto t = degrees<3>();
                return t[0] + t[1] + t[2] + "T";
            }
            case 4:
                length = 2;
                notes += 2;
                return "0. " + degree() + "/";
            default:
                length = 3;
                notes += 2;
                return d + "-^" + d + " ";
        }
    }

    // The body of one bar of `beats` beats, not ending in a bar line.
    std::string bar(int beats, bool rich, uint64_t& notes) {
        std::string b;
        int left = beats;
        while (left > 0) {
            if (rich && left >= 2 && pick(4) == 0) {
                int length = 0;
                uint64_t n = 0;
                const std::string text = long_note(length, n);
                if (length <= left) {
                    b += text;
                    notes += n;
                    left -= length;
                    continue;
                }
            }
            if (rich) {
                b += beat(notes);
            } else {
                b += degree() + " ";
                ++notes;
            }
            --left;
        }
        return b;
    }

    // Two bars, sometimes joined by a tie or a held note across the bar line.
    std::string bars(int beats, bool rich, uint64_t& notes) {
        if (rich && pick(6) == 0) {
            const std::string d(1, static_cast<char>('1' + pick(7)));
            if (pick(2) == 0) {  // d^|d : a quarter on each side, one note
                std::string first = bar(beats - 1, true, notes);
                std::string second = bar(beats - 1, true, notes);
                notes += 2;
                return first + d + "^|" + d + " " + second + "|";
            }
            // d-|- : a half in the first bar, a quarter more in the second
            std::string first = bar(beats - 2, true, notes);
            std::string second = bar(beats - 1, true, notes);
            notes += 1;
            return first + d + "-|-" + second + "|";
        }
        // The second bar first, as gcc took them (see degrees).
        const std::string second = bar(beats, rich, notes);
        const std::string first = bar(beats, rich, notes);
        return first + "|" + second + "|";
    }

    std::string voice_switches(int voice, bool instruments) {
        switch (pick(12)) {
            case 0: {
                const int v = 40 + pick(80), t = 20 + pick(100), s = 1 + pick(32);
                return "[VEL=" + std::to_string(v) + "." + std::to_string(t) + "." + std::to_string(s) + "]";
            }
            case 1: return pick(3) == 0 ? "[X=L]" : pick(2) == 0 ? "[X=R]" : "[X=B]";
            case 2: return "[O='A',O=" + std::to_string(1 + pick(127)) + "]";
            case 3: return voice % 2 == 0 ? "[MODE=M]" : "[MODE=P,MODE=M]";
            case 4: return instruments ? (pick(2) == 0 ? "[INS=PIANO]" : "[INS=ORGAN]") : "[P=1]";
            case 5: return "Q%";
            default: return {};
        }
    }

    uint32_t state_;
};

inline GeneratedScore generate_score(const ScoreShape& shape) {
    return ScoreGenerator(shape.seed).generate(shape);
}

// A .TMB instrument file: 36 bytes that are not read, then the register set.
inline std::string instrument_file(uint8_t flavour) {
    std::string f(36, '\0');
    const uint8_t sets[2][16] = {{0x21, 0x31, 0x4F, 0x00, 0xF1, 0xF2, 0x52, 0x73, 0, 0, 0x06, 0, 0, 0, 0, 0},
                                 {0x01, 0x11, 0x1A, 0x00, 0xC2, 0xD2, 0x13, 0x14, 1, 0, 0x0E, 0, 0, 0, 0, 0}};
    f.append(reinterpret_cast<const char*>(sets[flavour & 1]), 16);
    return f;
}

}  // namespace melodine::bench
