#include "compiler/read/reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "compiler/file_names.h"
#include "compiler/fast_paths.h"
#include "compiler/diag/reporter.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/scan/byte_scan.h"
#include "compiler/read/text.h"

namespace melodine {
namespace {

constexpr int kLineBuffer = 160;  // one read takes at most 159 characters

// The score as a text stream: CR LF reads as LF, Ctrl-Z ends the file.
class TextStream {
public:
    TextStream(FileService& files, FileHandle file) : files_(files), file_(file) {}
    ~TextStream() { files_.file_close(file_); }
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // The next line, at most max characters with its LF (CR LF counts as
    // one), copied to `out`. A length of 0 without an LF is the end of the
    // file.
    struct Line {
        int length;    // without the LF; NUL bytes included
        bool has_end;  // ended by an LF, not cut at max characters or by the end of the file
    };
    Line read_line(char* out, int max) {
        const int n = copy_line(out, max);
        const bool has_end = n > 0 && out[n - 1] == '\n';
        return {has_end ? n - 1 : n, has_end};
    }

private:
    // Returns the count with the LF.
    int copy_line(char* out, int max) {
        int n = 0;
        while (n < max) {
            if (ended_ || (pos_ == len_ && !refill())) break;
            // Plain bytes are copied as a run; only LF, CR and Ctrl-Z stop it.
            const char* run = buf_ + pos_;
            const std::size_t room = std::min(len_ - pos_, static_cast<std::size_t>(max - n));
            const std::size_t plain = plain_run(run, room);
            std::memcpy(out + n, run, plain);
            n += static_cast<int>(plain);
            pos_ += plain;
            if (plain == room) continue;
            int c = get();
            if (c < 0) break;
            if (c == '\r' && peek() == '\n') c = get();
            out[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        return n;
    }

    // The length of the run before the first LF, CR or Ctrl-Z, found 16
    // bytes at a time (the buffer has room to read past its end).
    static std::size_t plain_run(const char* p, std::size_t n) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(p);
        for (std::size_t i = 0; i < n; i += 16) {
            if (const uint32_t stops = scan::bytes_among<'\n', '\r', 26>(bytes + i); stops != 0)
                return std::min(n, i + static_cast<std::size_t>(scan::lowest(stops)));
        }
        return n;
    }
    int get() {
        const int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }
    int peek() {
        if (ended_) return -1;
        if (pos_ == len_ && !refill()) return -1;
        const int c = static_cast<unsigned char>(buf_[pos_]);
        if (c == 26) {
            ended_ = true;
            return -1;
        }
        return c;
    }
    bool refill() {
        const uint32_t n = files_.file_read(file_, sizeof buf_ - 16, buf_);
        if (n == 0) {
            ended_ = true;
            return false;
        }
        len_ = n;
        pos_ = 0;
        return true;
    }

    FileService& files_;
    FileHandle file_;
    char buf_[65536 + 16]{};
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
};

// "Line - %d\r", written for every line read, so without printf.
void print_line_counter(FILE* out, uint32_t line_number) {
    char text[16] = "Line - ";
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + line_number % 10);
        line_number /= 10;
    } while (line_number != 0);
    std::size_t length = 7;
    while (n > 0) text[length++] = digits[--n];
    text[length++] = '\r';
    std::fwrite(text, 1, length, out);
}

// Most voice lines need no tidying but the spaces next to marks: their
// music goes from where it was read straight into the line store, in one
// pass that also makes it upper case. The general way, through the line
// buffer, costs more than its passes: each reads back what the last has
// just written byte by byte, which waits for those bytes. Any other line,
// or one that might not fit in the store's current block, goes the general
// way: false.
bool store_plain_voice_line(const Reporter& report, LineStore& lines, const char* text, std::size_t length,
                            uint32_t line_number) {
    if (!kFastPaths || report.failed() || length < 3 || (text[0] != 'M' && text[0] != 'm')) return false;
    // "M1|" to "M16|", the number in one or two digits.
    std::size_t header = 1;
    int number = 0;
    while (header < 3 && text[header] >= '0' && text[header] <= '9')
        number = number * 10 + (text[header++] - '0');
    if (header == 1 || header == length || text[header] != '|' || number < 1 || number > 16) return false;
    ++header;
    if (!blanks_are_tidy(text, length) || std::memchr(text, ':', length) != nullptr) return false;
    char* room = lines.text_room(length - header);
    if (room == nullptr) return false;
    const std::size_t music = tidy_music_text(text + header, length - header, room);
    lines.add_record(static_cast<int16_t>(number - 1), music, line_number);
    return true;
}

}  // namespace

std::size_t normalise_line(char* text, std::size_t length) {
    if (!blanks_are_tidy(text, length)) length = tidy_blanks(text, length);
    if (length == 0 || text[0] == '.') return length;  // dot commands keep colons and blanks
    // Most music lines have a space that a mark drops: tidied without
    // testing first.
    return tidy_marks(text, length);
}

void normalise_line(char* text) { normalise_line(text, std::strlen(text)); }

ScoreLines read_score(FileService& files, MemoryService& memory, Reporter& report,
                      const std::string& given_name) {
    ScoreLines score;
    MemBlock first = memory.mem_alloc_units(LineStore::kBlockUnits);
    if (!first) {
        report_error(report, at_line(0), kErrMemory);
        return score;
    }
    LineStore& lines = score.lines;
    lines.start_line_store(std::move(first));

    score.name = given_name;
    force_extension(score.name, ".FTM");
    to_upper(score.name.data());
    report.file_name = strip_directory(score.name);
    if (report.level_on()) std::fprintf(report.out, "Composing %s\n\n", score.name.c_str());

    score.opened_path = files.existing_path(score.name);
    const FileHandle file = files.file_open_read(score.opened_path);  // a directory holds no score
    if (file == 0) {
        report_error(report, at_line(0), kErrOpenFile, score.name.c_str());
        return score;
    }
    memory.expect_small_blocks(files.file_size(file));  // the lines take about as much
    auto stream = std::make_unique<TextStream>(files, file);

    bool stored_all = true;
    uint32_t line_number = 0;
    char line[kLineBuffer]{};  // read past a line's end by the 16-byte tests
    for (;;) {
        const TextStream::Line read = stream->read_line(line, kLineBuffer - 1);
        if (read.length == 0 && !read.has_end) break;
        ++line_number;
        if (report.level_on()) print_line_counter(report.out, line_number);
        if (!read.has_end) report_warning(report, at_line(line_number), kWarnLineTooLong);
        const int length = read.length;
        if (store_plain_voice_line(report, lines, line, static_cast<std::size_t>(length), line_number))
            continue;
        // normalise_line makes every control byte, NUL included, a blank:
        // the line is a C string from there on.
        line[length] = '\0';
        const std::size_t tidy_length = normalise_line(line, static_cast<std::size_t>(length));
        if (tidy_length == 0) continue;
        if (lines.store_line(report, memory, line, tidy_length, line_number) != 0) {
            stored_all = false;
            break;
        }
    }
    if (report.level_on()) std::fputs("\n", report.out);
    lines.end_line_store();
    score.complete = stored_all;
    return score;
}

}  // namespace melodine
