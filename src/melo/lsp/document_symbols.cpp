#include "melo/lsp/document_symbols.h"

#include <cstdint>
#include <map>
#include <vector>

namespace melo::lsp {

namespace {

// Numbers from the protocol's SymbolKind list, which the client maps to icons.
constexpr int kSymbolNamespace = 3;
constexpr int kSymbolProperty = 7;
constexpr int kSymbolField = 8;

constexpr std::size_t kDetailLength = 60;
// Lines listed under the voices, all voices together: an outline of more
// is no help, and a huge score would make a huge answer.
constexpr std::size_t kMaxLines = 5000;

// A detail shown beside the name: the text, cut at a character's start.
std::string shortened(std::string_view text) {
    if (text.size() <= kDetailLength) return std::string(text);
    // Steps back while the first byte left out is a UTF-8 continuation byte. With a two-byte
    // character at bytes 59 and 60, text[60] is a continuation, so the cut moves to 59 and the
    // whole character is dropped.
    std::size_t cut = kDetailLength;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "…";
}

Json symbol(std::string name, std::string detail, int kind, const Range& range, const Range& selection) {
    return {{"name", std::move(name)},
            {"detail", std::move(detail)},
            {"kind", kind},
            {"range", to_json(range)},
            {"selectionRange", to_json(selection)}};
}

// "bars 3–5": the bars of `voice` (from 1) written in the line from
// `from` to `to`, as the compile counted them; empty when it has none.
class VoiceBars {
public:
    VoiceBars(const Analysis* analysis, int voice) {
        if (analysis == nullptr || !analysis->result.places) return;
        for (const melodine::ScoreBar& b : analysis->result.music.bars) {
            if (b.voice != voice - 1) continue;
            ends_.emplace_back(analysis->bar_end_offset(b), b.number);
        }
    }
    std::string name(std::size_t from, std::size_t to) {
        while (next_ < ends_.size() && ends_[next_].first < from) ++next_;
        if (next_ == ends_.size()) return {};
        const int first = ends_[next_].second;
        int last = first;
        for (std::size_t i = next_; i < ends_.size() && ends_[i].first < to; ++i) last = ends_[i].second;
        return first == last ? "bar " + std::to_string(first)
                             : "bars " + std::to_string(first) + "–" + std::to_string(last);
    }

private:
    std::vector<std::pair<std::size_t, int>> ends_;  // the offset of each bar's '|', its number
    std::size_t next_ = 0;
};

// A voice's lines as the outline lists them: the first ones whole, and how
// many there are, to its last, without holding a large score's every line.
struct VoiceLines {
    std::vector<OutlineLine> listed;
    std::size_t count = 0;
    OutlineLine last;
};

}  // namespace

Json document_symbols(const Document& document) {
    const std::string_view text = document.text();
    Json result = Json::array();
    std::map<int, VoiceLines> voices;
    document.visit_lines([&](const OutlineLine& line) {
        if (line.kind == LineKind::dot_command) {
            const Range range = document.range_of(line.start, line.end);
            const std::size_t name_end = line.start + 1 + line.name.size();
            result.push_back(symbol("." + line.name, shortened(line.parameter), kSymbolProperty, range,
                                    document.range_of(line.start, name_end)));
        } else if (line.kind == LineKind::voice && line.voice >= 1 && line.voice <= 16) {
            VoiceLines& v = voices[line.voice];
            if (v.listed.size() < kMaxLines) v.listed.push_back(line);
            ++v.count;
            v.last = line;
        }
        return true;
    });
    std::size_t listed = 0;
    for (const auto& [voice, lines] : voices) {
        Json children = Json::array();
        VoiceBars bars(document.analysis(), voice);
        for (const OutlineLine& line : lines.listed) {
            // Counted over all the voices: a voice past the bound lists none.
            if (listed == kMaxLines) break;
            ++listed;
            const std::string where = "line " + std::to_string(line.line + 1);
            std::string name = bars.name(line.header_end, line.end);
            std::string music = shortened(text.substr(line.header_end, line.end - line.header_end));
            if (!name.empty()) music.insert(0, where + ": ");
            children.push_back(symbol(name.empty() ? where : name, music, kSymbolField,
                                      document.range_of(line.start, line.end),
                                      document.range_of(line.start, line.header_end)));
        }
        const OutlineLine& first = lines.listed.front();
        const OutlineLine& last = lines.last;
        std::string count = std::to_string(lines.count) + (lines.count == 1 ? " line" : " lines");
        if (children.size() < lines.count) count += ", " + std::to_string(children.size()) + " listed";
        Json voice_symbol = symbol("M" + std::to_string(voice), count, kSymbolNamespace,
                                   document.range_of(first.start, last.end),
                                   document.range_of(first.start, first.header_end));
        voice_symbol["children"] = std::move(children);
        result.push_back(std::move(voice_symbol));
    }
    return result;
}

}  // namespace melo::lsp
