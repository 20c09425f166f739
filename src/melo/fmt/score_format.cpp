#include "melo/fmt/score_format.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "compiler/compile.h"
#include "compiler/read/text.h"

namespace melo {

namespace {

constexpr char kEndOfFile = 26;  // Ctrl-Z: the compiler reads nothing after it

struct SourceLine {
    std::string_view text;  // without its line break
    std::string_view brk;   // "\n", "\r\n" or "" at the end
};

std::vector<SourceLine> split_lines(std::string_view text) {
    std::vector<SourceLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::size_t body_end = end;
        if (lf != std::string_view::npos && end > start && text[end - 1] == '\r') --body_end;
        const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back({text.substr(start, body_end - start), text.substr(body_end, next - body_end)});
        start = next;
    }
    return lines;
}

// A voice line taken apart: its voice, its bars as the compiler reads them
// (each up to its '|'), the music after the last '|', its comment.
struct VoiceLine {
    int voice = 0;
    std::vector<std::string> bars;
    std::string tail;
    std::string_view comment;  // from the ';' on; empty when none
};

// The line as the compiler tidies it before storing it.
std::string tidied(std::string_view line) {
    std::string buffer(line);
    buffer.resize(line.size() + 32, '\0');  // the passes end the text with a NUL and may read ahead
    std::size_t length = melodine::tidy_blanks(buffer.data(), line.size());
    length = melodine::tidy_marks(buffer.data(), length);
    buffer.resize(length);
    return buffer;
}

std::optional<VoiceLine> voice_line(std::string_view line) {
    if (line.size() > kLongestScoreLine || line.find(kEndOfFile) != std::string_view::npos)
        return std::nullopt;
    const std::string text = tidied(line);
    if (text.empty() || (text[0] != 'M' && text[0] != 'm')) return std::nullopt;
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) return std::nullopt;
    const std::string header = text.substr(1, bar - 1);
    const int32_t voice = melodine::read_decimal(header.c_str());
    if (voice < 1 || voice > 16) return std::nullopt;
    VoiceLine out;
    out.voice = voice;
    std::size_t start = bar + 1;
    for (std::size_t next; (next = text.find('|', start)) != std::string::npos; start = next + 1)
        out.bars.push_back(text.substr(start, next - start));
    out.tail = text.substr(start);
    if (const auto semi = line.find(';'); semi != std::string_view::npos) out.comment = line.substr(semi);
    return out;
}

// One block of voice lines, laid out: the bar lines in columns, the
// comments in one column after the music. Without the columns when a line
// would grow too long; none of a line's own when even that does.
std::vector<std::string> lay_out(const std::vector<VoiceLine>& block, const std::vector<SourceLine>& source) {
    std::size_t header_width = 0, bar_count = 0;
    for (const VoiceLine& v : block) {
        header_width = std::max(header_width, std::string("M" + std::to_string(v.voice) + "|").size());
        bar_count = std::max(bar_count, v.bars.size());
    }
    std::vector<std::size_t> widths(bar_count, 0);
    for (const VoiceLine& v : block)
        for (std::size_t i = 0; i < v.bars.size(); ++i) widths[i] = std::max(widths[i], v.bars[i].size());

    const auto music = [&](const VoiceLine& v, bool columns) {
        std::string text = "M" + std::to_string(v.voice) + "|";
        if (columns) text.resize(header_width, ' ');
        for (std::size_t i = 0; i < v.bars.size(); ++i) {
            text += v.bars[i];
            if (columns) text.append(widths[i] - v.bars[i].size(), ' ');
            text += '|';
        }
        return text + v.tail;
    };
    const auto with_comments = [&](bool columns) {
        std::vector<std::string> lines;
        std::size_t comment_column = 0;
        for (const VoiceLine& v : block) {
            lines.push_back(music(v, columns));
            if (!v.comment.empty()) comment_column = std::max(comment_column, lines.back().size() + 1);
        }
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (block[i].comment.empty()) continue;
            lines[i].resize(columns ? comment_column : lines[i].size() + 1, ' ');
            lines[i] += block[i].comment;
        }
        return lines;
    };
    std::vector<std::string> lines = with_comments(true);
    const auto too_long = [](const std::string& l) { return l.size() > kLongestScoreLine; };
    if (std::any_of(lines.begin(), lines.end(), too_long)) {
        lines = with_comments(false);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (too_long(lines[i])) lines[i] = std::string(source[i].text);
    }
    return lines;
}

}  // namespace

std::string format_score(std::string_view text) {
    const std::size_t end_of_file = text.find(kEndOfFile);
    // The line that holds the Ctrl-Z and everything after it stay as they are.
    const std::size_t kept_from =
        end_of_file == std::string_view::npos ? text.size() : text.rfind('\n', end_of_file) + 1;
    const std::vector<SourceLine> lines = split_lines(text.substr(0, kept_from));
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < lines.size();) {
        std::vector<VoiceLine> block;
        for (std::size_t j = i; j < lines.size(); ++j) {
            auto v = voice_line(lines[j].text);
            if (!v) break;
            block.push_back(std::move(*v));
        }
        if (block.empty()) {
            out += lines[i].text;
            out += lines[i].brk;
            ++i;
            continue;
        }
        const std::vector<SourceLine> source(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                             lines.begin() + static_cast<std::ptrdiff_t>(i + block.size()));
        const std::vector<std::string> laid = lay_out(block, source);
        for (std::size_t k = 0; k < laid.size(); ++k) {
            out += laid[k];
            out += source[k].brk;
        }
        i += block.size();
    }
    out += text.substr(kept_from);
    return out;
}

namespace {

melodine::CompileResult compile_for_comparison(std::string_view score) {
    melodine::CompileInput input;
    input.score = score;
    input.options.message_level = 0;
    input.options.collect_music = false;
    input.options.collect_hints = false;
    input.options.collect_module = true;  // the module is what is compared
    // Any instrument reads as the same 52 bytes: the music is compared,
    // whatever instruments are at hand.
    input.instruments = [](const std::string&) { return std::optional(std::vector<uint8_t>(52, 1)); };
    return melodine::compile(input);
}

}  // namespace

bool plays_the_same(std::string_view before, std::string_view after) {
    const melodine::CompileResult a = compile_for_comparison(before);
    const melodine::CompileResult b = compile_for_comparison(after);
    if (a.module != b.module || a.exit_status != b.exit_status ||
        a.diagnostics.size() != b.diagnostics.size())
        return false;
    for (std::size_t i = 0; i < a.diagnostics.size(); ++i)
        if (a.diagnostics[i].text != b.diagnostics[i].text) return false;
    return true;
}

}  // namespace melo
