// Reading register-write scripts and playing them through the synthesizer.
#include "synth/register_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#include "synth/synth.h"

namespace fm {
namespace {

// Longest script accepted: half a day of sound, far beyond any test, and it
// keeps every index in 32 bits.
constexpr uint64_t kMaxSamples = 0x7FFFFFFF;

// The words are views into `line`, copied nowhere, so they last only as long as the text behind
// it. A carriage return counts as a blank, which lets files with CRLF line ends parse too.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// The whole word must be a number no greater than `limit`. std::from_chars takes no 0x prefix, so
// that comes off first; a bare '0x' keeps it and fails, because reading stops at the x.
bool parse_number(std::string_view word, int base, uint64_t limit, uint64_t& value) {
    if (base == 16 && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        word.remove_prefix(2);
    if (word.empty()) return false;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value, base);
    return ec == std::errc() && ptr == end && value <= limit;
}

}  // namespace

bool parse_register_script(std::string_view text, RegisterScript& script, std::string& error) {
    script = RegisterScript{};
    bool ended = false;
    uint64_t last = 0;
    int line_no = 0;
    while (!text.empty()) {
        ++line_no;
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline gives npos: substr has then taken all the text, and
        // removing its full size ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string_view> words = split_words(line);
        // Blank and comment-only lines still count towards the line number, and they may follow
        // 'end'.
        if (words.empty()) continue;

        const std::string where = "line " + std::to_string(line_no) + ": ";
        if (ended) {
            error = where + "nothing may follow the 'end' line";
            return false;
        }
        uint64_t sample = 0;
        if (!parse_number(words[0], 10, kMaxSamples, sample)) {
            error = where + "bad sample index '" + std::string(words[0]) + "'";
            return false;
        }
        // Equal indices pass, so a burst keeps its file order. The 'end' line goes through this
        // test too, which leaves `writes` sorted, as play_register_script needs, and none of them
        // beyond `length`.
        if (sample < last) {
            error = where + "sample index " + std::to_string(sample) + " is before " + std::to_string(last);
            return false;
        }
        last = sample;
        if (words.size() == 2 && words[1] == "end") {
            script.length = static_cast<uint32_t>(sample);
            ended = true;
            continue;
        }
        if (words.size() != 3) {
            error = where + "expected '<sample> <reg> <value>' or '<sample> end'";
            return false;
        }
        uint64_t reg = 0, value = 0;
        if (!parse_number(words[1], 16, 0xFF, reg)) {
            error = where + "bad register '" + std::string(words[1]) + "' (hex 00-ff)";
            return false;
        }
        if (!parse_number(words[2], 16, 0xFF, value)) {
            error = where + "bad value '" + std::string(words[2]) + "' (hex 00-ff)";
            return false;
        }
        script.writes.push_back(
            {static_cast<uint32_t>(sample), static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
    }
    if (!ended) {
        error = "no '<sample> end' line";
        return false;
    }
    return true;
}

bool load_register_script(const std::string& path, RegisterScript& script, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    // An empty file ends in the parser's missing 'end' error. The parser stores numbers, not
    // views, so the temporary string may go once it returns.
    std::ostringstream text;
    text << in.rdbuf();
    if (!parse_register_script(text.str(), script, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

RegisterScript with_bus_timing(const RegisterScript& script) {
    RegisterScript timed = script;
    // In half samples: each write ends 3 after it may start.
    uint64_t done = 0;
    for (RegisterWrite& w : timed.writes) {
        // A write starts when the bus is free or at its own index, whichever is later. Three
        // writes at 0 finish at half samples 3, 6 and 9, which round up to samples 2, 3 and 5.
        // Those capped at `length` are never played, as the player stops there.
        done = std::max<uint64_t>(done, uint64_t{w.sample} * 2) + 3;
        w.sample = static_cast<uint32_t>(std::min<uint64_t>((done + 1) / 2, script.length));
    }
    return timed;
}

void play_register_script(const RegisterScript& script, Synth& synth,
                          const std::function<void(const int16_t*, std::size_t)>& sink) {
    std::array<int16_t, 4096> block;
    uint32_t now = 0;
    std::size_t next = 0;
    // For a lone write at 10, the first pass renders samples 0 to 8, the second announces the
    // write and renders sample 9, and the third makes the write before sample 10. Writes at index
    // 0 are made at once, unannounced.
    while (now < script.length) {
        while (next < script.writes.size() && script.writes[next].sample <= now) {
            synth.write(script.writes[next].reg, script.writes[next].value);
            ++next;
        }
        uint32_t until = script.length;
        if (next < script.writes.size() && script.writes[next].sample < until) {
            until = script.writes[next].sample;
            // Writes are told a sample before they land (Synth::write_ahead):
            // stop a sample short, tell them, then play that sample.
            if (until > now + 1)
                --until;
            else
                for (std::size_t k = next; k < script.writes.size() && script.writes[k].sample == until; ++k)
                    synth.write_ahead(script.writes[k].reg, script.writes[k].value);
        }
        // A long stretch goes out in pieces of at most 4096 samples. Writes are announced only
        // when one sample remains before them, so splitting cannot repeat that. The sink gets the
        // same buffer each time and must use or copy it before returning.
        const std::size_t n = std::min<std::size_t>(until - now, block.size());
        synth.render_mono(block.data(), n);
        sink(block.data(), n);
        now += static_cast<uint32_t>(n);
    }
}

std::vector<int16_t> render_register_script(const RegisterScript& script) {
    Synth synth;
    std::vector<int16_t> out;
    out.reserve(script.length);
    play_register_script(script, synth,
                         [&out](const int16_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

}  // namespace fm
