// Where the compiler's numbered lines lie in the document's bytes. The
// compiler reads at most 159 characters at a time, and every read is a
// line of its own: a longer line of the document is several numbered
// lines, so its numbers run ahead of the editor's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace melo::lsp {

struct ScoreLine {
    std::size_t start = 0;  // byte offset of the line's first character
    std::size_t end = 0;    // byte offset of its end, before the line break
};

class ScoreLines {
public:
    explicit ScoreLines(std::string_view text);

    // The line the compiler numbered `number` (from 1); none past the end.
    std::optional<ScoreLine> line(uint32_t number) const;
    // The compiler's number of the line that holds the byte at `offset`,
    // and the byte's 1-based column in it.
    std::optional<std::pair<uint32_t, uint32_t>> locate(std::size_t offset) const;

private:
    std::vector<ScoreLine> lines_;
};

}  // namespace melo::lsp
