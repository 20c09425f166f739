/*
 * Scans a score line by line into tokens, outline lines and switch groups, all given as byte
 * offsets into the text. A line is sorted into dot command, voice line or other; a voice line's
 * music is then walked a character at a time, with its bracketed groups split into items. Whether
 * a voice has been seen and whether letters name the notes carry over from line to line, so
 * scanning must run in order from the top even when a later part is wanted. The lookups search by
 * bisection and rely on tokens and groups lying in text order.
 */
#include "melo/lsp/score_outline.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace melo::lsp {

namespace {

// The reader takes every control character for a blank.
bool blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool valid_voice(int voice) { return voice >= 1 && voice <= 16; }

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

// Fills an outline it does not own: the text and the outline must both outlive the scanner.
class LineScanner {
public:
    LineScanner(std::string_view text, ScoreOutline& out) : text_(text), out_(out) {}

    void scan(uint32_t number, std::size_t start, std::size_t end) {
        OutlineLine line;
        line.line = number;
        std::size_t content_end = end;
        // The first ';' starts the comment wherever it stands, inside brackets or a dot command's
        // parameter too, so what follows sees just the part before it.
        if (const auto semi = text_.substr(start, end - start).find(';'); semi != std::string_view::npos) {
            content_end = start + semi;
            add(content_end, end, TokenKind::comment);
        }
        while (start < content_end && blank(text_[start])) ++start;
        while (content_end > start && blank(text_[content_end - 1])) --content_end;
        line.start = start;
        line.end = content_end;
        // A blank or comment-only line still gets its entry, with start equal to end:
        // visit_outline_lines() counts on one entry from each scan.
        if (start == content_end) {
            out_.lines.push_back(line);
            sort_tail();
            return;
        }
        if (text_[start] == '.') {
            dot_command(line);
        } else if (upper(text_[start]) == 'M') {
            voice_line(line);
        } else {
            line.kind = LineKind::other;
        }
        // The first valid voice line ends the stretch in which .LINE5 switches to letter names;
        // M0| does not end it.
        if (line.kind == LineKind::voice && valid_voice(line.voice)) seen_voice_ = true;
        if (line.kind == LineKind::dot_command && !seen_voice_ && line.name == "LINE5")
            out_.letter_names = true;
        out_.lines.push_back(std::move(line));
        sort_tail();
    }

    bool seen_voice() const { return seen_voice_; }
    // Drops what was found so far, keeping what later lines depend on.
    void forget() {
        out_.tokens.clear();
        out_.lines.clear();
        out_.groups.clear();
        // Must go back to 0 along with the cleared tokens, or sort_tail() would start past the end
        // of the vector. seen_voice_ and the outline's letter_names are kept on purpose.
        line_first_token_ = 0;
    }

private:
    void add(std::size_t start, std::size_t end, TokenKind kind) {
        // Empty spans are dropped, so callers can pass a parameter or value that may be missing.
        if (end > start)
            out_.tokens.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end), kind});
    }

    // A line's comment is found first but ends it: keep the tokens in order.
    void sort_tail() {
        // Sorts just this line's tokens; those of earlier lines lie before them, so the whole
        // vector stays in order for the searches.
        auto first = out_.tokens.begin() + static_cast<std::ptrdiff_t>(line_first_token_);
        std::sort(first, out_.tokens.end(), [](const Token& a, const Token& b) { return a.start < b.start; });
        line_first_token_ = out_.tokens.size();
    }

    void dot_command(OutlineLine& line) {
        line.kind = LineKind::dot_command;
        std::size_t name_end = line.start + 1;
        while (name_end < line.end && !blank(text_[name_end])) ++name_end;
        // ".line5 x" gives the name LINE5 and the parameter "x"; the parameter keeps its letter
        // case and inner blanks.
        line.name = upper(text_.substr(line.start + 1, name_end - line.start - 1));
        add(line.start, name_end, TokenKind::dot_command);
        std::size_t p = name_end;
        while (p < line.end && blank(text_[p])) ++p;
        line.parameter = std::string(text_.substr(p, line.end - p));
        add(p, line.end, TokenKind::dot_parameter);
    }

    void voice_line(OutlineLine& line) {
        // The header runs to the first '|', or to the first ':' outside
        // brackets (a bar line too, so "M1:" opens a voice); a '[' keeps
        // colons up to its ']', or to the line's end without one.
        std::size_t bar = line.start;
        bool in_brackets = false;
        for (; bar < line.end; ++bar) {
            const char c = text_[bar];
            if (c == '|' || (c == ':' && !in_brackets)) break;
            if (c == '[') in_brackets = true;
            if (c == ']') in_brackets = false;
        }
        // A line that begins with M but has no bar or free colon is no voice line.
        if (bar == line.end) {
            line.kind = LineKind::other;
            return;
        }
        line.kind = LineKind::voice;
        std::size_t p = line.start + 1;
        while (p < bar && blank(text_[p])) ++p;
        bool negative = false;
        // The sign is stepped over either way. "M-3|" is kept as voice -3, which valid_voice()
        // then turns down.
        if (p < bar && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
        int number = 0;
        // The bound stops the number before it can overflow: "M123456|" reads as 1234, which is
        // out of range all the same.
        while (p < bar && std::isdigit(static_cast<unsigned char>(text_[p])) != 0 && number < 1000)
            number = number * 10 + (text_[p++] - '0');
        line.voice = negative ? -number : number;
        line.header_end = bar + 1;
        // M17| and M0| hold no music: the compiler refuses the one and
        // takes the other for a header line.
        if (!valid_voice(line.voice)) return;
        add(line.start, line.header_end, TokenKind::voice_header);
        music(line.header_end, line.end);
    }

    void music(std::size_t p, std::size_t end) {
        while (p < end) {
            const char c = upper(text_[p]);
            if (c == '[') {
                // group() returns a position past `p` in either case, so the walk moves on.
                p = group(p, end);
                continue;
            }
            if (const auto kind = mark(c)) add(p, p + 1, *kind);
            ++p;
        }
    }

    // Expects an upper-case letter. The digits 1 to 7 and the letters A to G trade places as
    // notes: whichever is not in use gets no token.
    std::optional<TokenKind> mark(char c) const {
        if (c >= '1' && c <= '7') return out_.letter_names ? std::nullopt : std::optional(TokenKind::note);
        if (c >= 'A' && c <= 'G') return out_.letter_names ? std::optional(TokenKind::note) : std::nullopt;
        switch (c) {
            case '0': return TokenKind::rest;
            case 'W':
            case 'X':
            case 'Y':
            case 'Z': return TokenKind::note;
            case '#':
            case '@':
            case '~': return TokenKind::accidental;
            case '+':
            case '_': return TokenKind::octave;
            case 'T':
            case '/':
            case '-':
            case '.': return TokenKind::duration;
            case '^': return TokenKind::tie;
            case '|':
            case ':': return TokenKind::bar_line;
            case '%': return TokenKind::bar_check;
            case 'P':
            case 'Q': return TokenKind::marker;
            default: return std::nullopt;
        }
    }

    // A switch group from its '[' up to its ']'; it stops without one at a
    // '[', a '|' or the end of the line, as the compiler's reading does.
    std::size_t group(std::size_t open, std::size_t end) {
        SwitchGroup g;
        g.open = open;
        std::size_t close = open + 1;
        while (close < end && text_[close] != ']' && text_[close] != '[' && text_[close] != '|') ++close;
        g.closed = close < end && text_[close] == ']';
        g.close = close;
        add(open, open + 1, TokenKind::bracket);
        std::size_t item = open + 1;
        // `<=` lets the last item, which ends at `close`, be read. For "[A,B]" at 0, close is 4:
        // the items are 1 to 2 and 3 to 4, then item becomes 5 and the loop ends.
        while (item <= close) {
            std::size_t comma = item;
            while (comma < close && text_[comma] != ',') ++comma;
            switch_item(g, item, comma);
            if (comma < close) add(comma, comma + 1, TokenKind::bracket);
            item = comma + 1;
        }
        if (g.closed) add(close, close + 1, TokenKind::bracket);
        // Taken before the move below, after which `g` should not be read.
        const bool closed = g.closed;
        out_.groups.push_back(std::move(g));
        // Without a ']' the stopping character is left for music(), which opens a new group at '['
        // or marks a bar line at '|'.
        return closed ? close + 1 : close;
    }

    void switch_item(SwitchGroup& g, std::size_t start, std::size_t end) {
        while (start < end && blank(text_[start])) ++start;
        while (end > start && blank(text_[end - 1])) --end;
        // Nothing between two commas, or in "[]", makes no item.
        if (start == end) return;
        SwitchItem item;
        item.start = start;
        item.end = end;
        // The first '=' splits the item: "ins = A=B" gives the name INS and the value " A=B". The
        // value keeps its leading blank, while its token below starts at the A.
        const auto eq = text_.substr(start, end - start).find('=');
        std::size_t name_end = eq == std::string_view::npos ? end : start + eq;
        while (name_end > start && blank(text_[name_end - 1])) --name_end;
        item.name = upper(text_.substr(start, name_end - start));
        if (eq != std::string_view::npos) {
            item.value_start = start + eq + 1;
            item.value = std::string(text_.substr(item.value_start, end - item.value_start));
            // "INS=" has no value, yet value_start is set to the byte after the '='.
            item.has_value = !item.value.empty();
        }
        // A lone letter from A to G is an octave: "[C]" is one, while "[C=4]" is a switch named C.
        const bool octave =
            !item.has_value && item.name.size() == 1 && item.name[0] >= 'A' && item.name[0] <= 'G';
        add(start, name_end, octave ? TokenKind::octave : TokenKind::switch_name);
        if (eq != std::string_view::npos) {
            add(start + eq, start + eq + 1, TokenKind::bracket);
            std::size_t v = item.value_start;
            while (v < end && blank(text_[v])) ++v;
            add(v, end, TokenKind::switch_value);
        }
        g.items.push_back(std::move(item));
    }

    std::string_view text_;
    ScoreOutline& out_;
    bool seen_voice_ = false;
    std::size_t line_first_token_ = 0;
};

}  // namespace

const Token* ScoreOutline::token_at(std::size_t offset) const {
    // Finds the first token that starts after the offset, so the one before it is the sole
    // candidate.
    auto after = std::upper_bound(tokens.begin(), tokens.end(), offset,
                                  [](std::size_t o, const Token& t) { return o < t.start; });
    if (after == tokens.begin()) return nullptr;
    const Token& t = *(after - 1);
    if (offset < t.end) return &t;
    // An offset just behind a token still hits it. With tokens at 3 to 5 and 7 to 8, offset 5
    // gives the first and 6 gives none.
    if (offset == t.end && (after == tokens.end() || after->start > offset)) return &t;
    return nullptr;
}

// A token that starts before the offset is left out even when it reaches past it.
std::vector<Token>::const_iterator ScoreOutline::tokens_from(std::size_t offset) const {
    return std::lower_bound(tokens.begin(), tokens.end(), offset,
                            [](const Token& t, std::size_t o) { return t.start < o; });
}

const SwitchGroup* ScoreOutline::group_at(std::size_t offset) const {
    auto after = std::upper_bound(groups.begin(), groups.end(), offset,
                                  [](std::size_t o, const SwitchGroup& g) { return o < g.open; });
    if (after == groups.begin()) return nullptr;
    const SwitchGroup& g = *(after - 1);
    // Inside means after the '[' and up to the closing position: for "[A]" at 10, offsets 11 and
    // 12 are in, 10 and 13 are out.
    return offset > g.open && offset <= g.close ? &g : nullptr;
}

ScoreOutline outline_lines(std::string_view text, const LineIndex& lines, std::size_t first,
                           std::size_t end) {
    ScoreOutline out;
    LineScanner scanner(text, out);
    // Clamped, so a caller may ask for lines past the last one.
    end = std::min(end, lines.line_count());
    // The lines before count only for a .LINE5 before the first voice line.
    for (std::size_t i = 0; i < first && i < end && !scanner.seen_voice(); ++i) {
        scanner.scan(static_cast<uint32_t>(i), lines.line_start(i), lines.line_end(i));
        scanner.forget();
    }
    for (std::size_t i = first; i < end; ++i)
        scanner.scan(static_cast<uint32_t>(i), lines.line_start(i), lines.line_end(i));
    return out;
}

void visit_outline_lines(std::string_view text, const LineIndex& lines,
                         const std::function<bool(const OutlineLine&)>& visit) {
    ScoreOutline out;
    LineScanner scanner(text, out);
    for (std::size_t i = 0; i < lines.line_count(); ++i) {
        scanner.scan(static_cast<uint32_t>(i), lines.line_start(i), lines.line_end(i));
        // The line lives until forget() below, so a visitor that wants to keep it must copy it.
        const bool more = visit(out.lines.back());
        scanner.forget();
        if (!more) return;
    }
}

ScoreOutline outline_score(std::string_view text, const LineIndex& lines) {
    return outline_lines(text, lines, 0, lines.line_count());
}

char token_letter(TokenKind kind) {
    using K = TokenKind;
    switch (kind) {
        case K::comment: return 'C';
        case K::dot_command: return 'D';
        case K::dot_parameter: return 'P';
        case K::voice_header: return 'H';
        case K::note: return 'N';
        case K::rest: return 'R';
        case K::accidental: return 'A';
        case K::octave: return 'O';
        case K::duration: return 'L';
        case K::tie: return 'I';
        case K::bar_line: return 'B';
        case K::bar_check: return 'K';
        case K::marker: return 'M';
        case K::switch_name: return 'S';
        case K::switch_value: return 'V';
        // Brackets share the dot with bytes that have no token.
        case K::bracket: return '.';
    }
    return '.';
}

std::string outline_letters(std::string_view text) {
    const LineIndex lines(text, PositionEncoding::utf8);
    const ScoreOutline outline = outline_score(text, lines);
    // One letter for each byte of the text: "M1|1 0" gives "HHHN.R" while digits name the notes.
    std::string letters(text.size(), '.');
    for (const Token& token : outline.tokens)
        for (std::size_t i = token.start; i < token.end && i < text.size(); ++i)
            letters[i] = static_cast<unsigned char>(text[i]) <= ' ' ? '.' : token_letter(token.kind);
    return letters;
}

}  // namespace melo::lsp
