#include "melo/score_lines.h"

#include <cctype>
#include <cstring>

namespace melo {

namespace {

constexpr char kCtrlZ = 26;

struct Char {
    char c;
    uint32_t column;
};

bool in(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

}  // namespace

std::vector<ScoreLine> read_score_lines(std::string_view bytes) {
    // The text stream: CR LF reads as LF, Ctrl-Z ends the file.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == kCtrlZ) break;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += c;
    }
    std::vector<ScoreLine> lines;
    uint32_t file_line = 1, column = 1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t limit = std::min(text.size(), pos + kReadPiece);
        const std::size_t lf = text.find('\n', pos);
        ScoreLine line;
        line.number = static_cast<uint32_t>(lines.size() + 1);
        line.file_line = file_line;
        line.first_column = column;
        if (lf != std::string::npos && lf < limit) {
            line.raw = text.substr(pos, lf - pos);
            pos = lf + 1;
            ++file_line;
            column = 1;
        } else {
            line.raw = text.substr(pos, limit - pos);
            pos = limit;
            line.cut = pos < text.size() && text[pos] != '\n';
            column += static_cast<uint32_t>(line.raw.size());
            // The line feed right after a full piece comes as an empty line.
            if (pos < text.size() && text[pos] == '\n') {
                lines.push_back(std::move(line));
                ScoreLine empty;
                empty.number = static_cast<uint32_t>(lines.size() + 1);
                empty.file_line = file_line;
                empty.first_column = column;
                lines.push_back(std::move(empty));
                ++pos;
                ++file_line;
                column = 1;
                continue;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

NormalisedLine normalise_line(std::string_view raw) {
    std::vector<Char> t;
    for (std::size_t i = 0; i < raw.size() && raw[i] != ';'; ++i) {
        const auto u = static_cast<unsigned char>(raw[i]);
        t.push_back({u < 32 ? ' ' : raw[i], static_cast<uint32_t>(i + 1)});
    }
    // Trim and squeeze.
    std::vector<Char> s;
    for (const Char& ch : t) {
        if (ch.c == ' ' && (s.empty() || s.back().c == ' ')) continue;
        s.push_back(ch);
    }
    while (!s.empty() && s.back().c == ' ') s.pop_back();

    NormalisedLine out;
    if (s.empty()) return out;
    if (s.front().c != '.') {
        bool bracket = false;
        for (Char& ch : s) {
            if (bracket) {
                if (ch.c == ']') bracket = false;
            } else if (ch.c == '[') {
                bracket = true;
            } else if (ch.c == ':') {
                ch.c = '|';
            }
        }
        std::vector<Char> kept;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i].c == ' ') {
                const char next = i + 1 < s.size() ? s[i + 1].c : '\0';
                const char prev = i > 0 ? s[i - 1].c : '\0';
                if (in("T-./^=|", next) || in("~@#=|", prev)) continue;
            }
            kept.push_back(s[i]);
        }
        s = std::move(kept);
    }

    std::size_t start = 0;
    if (s.front().c == 'M' || s.front().c == 'm') {
        std::size_t bar = 0;
        while (bar < s.size() && s[bar].c != '|') ++bar;
        out.header_column = s.front().column;
        for (std::size_t i = 0; i < bar && i < s.size(); ++i) {
            out.header += s[i].c;
            out.header_columns.push_back(s[i].column);
        }
        if (bar == s.size()) {
            out.header_error = true;
            return out;
        }
        // The number after the letter: blanks, a sign, digits.
        std::size_t i = 1;
        while (i < bar && s[i].c == ' ') ++i;
        bool negative = false;
        if (i < bar && (s[i].c == '-' || s[i].c == '+')) negative = s[i++].c == '-';
        long n = 0;
        while (i < bar && std::isdigit(static_cast<unsigned char>(s[i].c)) && n < 1000)
            n = n * 10 + (s[i++].c - '0');
        if (negative) n = -n;
        if (n < 0 || n > 16) {
            out.header_error = true;
            return out;
        }
        out.voice = static_cast<int>(n) - 1;
        start = bar + 1;
        for (std::size_t k = start; k < s.size(); ++k)
            s[k].c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[k].c)));
    }
    for (std::size_t k = start; k < s.size(); ++k) {
        out.text += s[k].c;
        out.columns.push_back(s[k].column);
    }
    return out;
}

LineMap::LineMap(const std::vector<ScoreLine>& lines) {
    for (const ScoreLine& l : lines) {
        file_line_.push_back(l.file_line);
        first_column_.push_back(l.first_column);
    }
}

void LineMap::to_file(uint32_t line, uint32_t column, uint32_t& file_line, uint32_t& file_column) const {
    file_line = line;
    file_column = column;
    if (line == 0 || line > file_line_.size()) return;
    file_line = file_line_[line - 1];
    if (column != 0) file_column = column + first_column_[line - 1] - 1;
}

}  // namespace melo
