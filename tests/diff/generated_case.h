// One generated case: a clean score from the benchmark generator (1 to 16
// voices, a few bytes to a megabyte, so that the music spills past the
// event buffer), changed by a few variants and faults, under a random
// invocation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "case_invocation.h"
#include "case_random.h"
#include "diff_case.h"
#include "score_faults.h"
#include "score_generator.h"
#include "score_variants.h"

namespace melodine::diffcheck {

// Derives a whole case from one index. The benchmark generator makes a clean score, which is split
// into lines; variants and then faults edit those lines, and they are joined again before the case
// takes the text. The draws made here come from one Rng seeded with the index, so their order is
// part of the result: a draw added or moved shifts the numbers that later choices get.
inline Lines split_lines(const std::string& text) {
    Lines lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        // Steps past the line feed, so a final one adds no empty line.
        from = end + 1;
    }
    return lines;
}

inline std::size_t score_size(Rng& rng) {
    // The first draw picks a class, the second a size in it: 25 % up to 400 bytes, 35 % up to
    // 4,000, 25 % up to 30,000, 12 % up to 300,000, 3 % up to 1,200,000.
    const int size_class = rng.pick(100);
    if (size_class < 25) return static_cast<std::size_t>(rng.between(1, 400));
    if (size_class < 60) return static_cast<std::size_t>(rng.between(400, 4000));
    if (size_class < 85) return static_cast<std::size_t>(rng.between(4000, 30000));
    if (size_class < 97) return static_cast<std::size_t>(rng.between(30000, 300000));
    return static_cast<std::size_t>(rng.between(300000, 1200000));
}

inline DiffCase generated_case(uint32_t index, const Instruments& instruments) {
    Rng rng(index);
    bench::ScoreShape shape;
    shape.seed = index + 1;
    shape.voices = rng.percent(30) ? rng.between(1, 3) : rng.between(1, 16);
    shape.instruments = rng.percent(45);
    shape.bytes = score_size(rng);
    const bench::GeneratedScore score = bench::generate_score(shape);
    Lines lines = split_lines(score.text);

    DiffCase c;
    std::vector<std::string> about = {std::to_string(shape.voices) + " voices, " +
                                      std::to_string(score.text.size()) + " bytes"};
    bool uses_instruments = shape.instruments;
    if (rng.percent(12)) {
        to_letters(lines, rng);
        about.emplace_back("letters");
    }
    if (rng.percent(10)) {
        add_percussion(lines, shape.voices, rng);
        about.emplace_back("percussion");
        uses_instruments = true;
    }
    if (rng.percent(30)) {
        add_header_commands(lines, shape.voices, rng);
        about.emplace_back("dot commands");
    }
    if (rng.percent(4)) {
        fill_text_area(lines, rng);
        about.emplace_back("full text area");
    }
    if (uses_instruments && rng.percent(50)) {
        vary_instruments(lines, rng);
        about.emplace_back("instrument names");
    }
    if (shape.voices == 16 && rng.percent(25)) {
        std::erase(lines, std::string(".CHANNEL 16 16"));
        about.emplace_back("no channel for voice 16");
    }
    // Above 30,000 requested bytes a score gets at most one fault, and 70 % get none; below that,
    // 65 % get one to four, which may fall on the same line.
    const int faults =
        shape.bytes > 30000 ? (rng.percent(70) ? 0 : 1) : (rng.percent(35) ? 0 : rng.between(1, 4));
    for (int i = 0; i < faults; ++i) about.push_back(add_fault(lines, rng));
    // Must run before the join, since it may insert a .TMBPATH line among the first lines.
    if (uses_instruments || rng.percent(20)) about.push_back(place_instruments(c, lines, instruments, rng));

    // One draw decides how the text ends or begins: 0 to 7 CR LF, 8 to 12 no final line feed, 13
    // to 15 Ctrl-Z, 16 and 17 a byte order mark, the other 82 plain.
    const int ending = rng.pick(100);
    std::string text = join_lines(lines, ending < 8 ? "\r\n" : "\n", ending < 8 || ending >= 13);
    if (ending >= 13 && ending < 16) {
        text +=
            "\x1a"
            "M1|K K K|\n";  // nothing after the end-of-file character counts
        about.emplace_back("Ctrl-Z");
    } else if (ending >= 16 && ending < 18) {
        text.insert(0, "\xEF\xBB\xBF");
        about.emplace_back("byte order mark");
    } else if (ending < 13) {
        about.emplace_back(ending < 8 ? "CRLF" : "no final line feed");
    }
    about.push_back(add_invocation(c, text, text.size() <= 1000, rng));

    c.label = "generated: " + about.front();
    for (std::size_t i = 1; i < about.size(); ++i) c.label += ", " + about[i];
    return c;
}

}  // namespace melodine::diffcheck
