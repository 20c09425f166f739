#include "compiler/read/reader.h"

#include <algorithm>
#include <cstring>

#include "compiler/file_names.h"
#include "compiler/fast_paths.h"
#include "compiler/job.h"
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
void print_line_counter(Job& job, uint32_t line_number) {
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
    std::fwrite(text, 1, length, job.report.out);
}

// Most voice lines need no tidying but the spaces next to marks: their
// music goes from where it was read straight into the line store, in one
// pass that also makes it upper case. The general way, through the line
// buffer, costs more than its passes: each reads back what the last has
// just written byte by byte, which waits for those bytes. Any other line,
// or one that might not fit in the store's current block, goes the general
// way: false.
bool store_plain_voice_line(Job& job, const char* text, std::size_t length, uint32_t line_number) {
    if (!kFastPaths || job.report.error_flag != 0 || length < 3 || (text[0] != 'M' && text[0] != 'm'))
        return false;
    // "M1|" to "M16|", the number in one or two digits.
    std::size_t header = 1;
    int number = 0;
    while (header < 3 && text[header] >= '0' && text[header] <= '9')
        number = number * 10 + (text[header++] - '0');
    if (header == 1 || header == length || text[header] != '|' || number < 1 || number > 16) return false;
    ++header;
    if (!blanks_are_tidy(text, length) || std::memchr(text, ':', length) != nullptr) return false;
    char* room = job.lines.text_room(length - header);
    if (room == nullptr) return false;
    const std::size_t music = tidy_music_text(text + header, length - header, room);
    job.lines.add_record(job, static_cast<int16_t>(number - 1), music, line_number);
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

bool read_score(Job& job) {
    MemBlock first = job.memory.mem_alloc_units(LineStore::kBlockUnits);
    if (!first) {
        report_error(job.report, at_line(0), kErrMemory);
        return false;
    }
    job.lines.start_line_store(std::move(first));

    force_extension(job.score_name, ".FTM");
    to_upper(job.score_name.data());
    job.report.file_name = strip_directory(job.score_name);
    if (job.report.level_on()) std::fprintf(job.report.out, "Composing %s\n\n", job.score_name.c_str());

    job.opened_score_path = job.files.existing_path(job.score_name);
    const FileHandle file = job.files.file_open_read(job.opened_score_path);  // a directory holds no score
    if (file == 0) {
        report_error(job.report, at_line(0), kErrOpenFile, job.score_name.c_str());
        return false;
    }
    job.memory.expect_small_blocks(job.files.file_size(file));  // the lines take about as much
    auto stream = std::make_unique<TextStream>(job.files, file);

    bool stored_all = true;
    uint32_t line_number = 0;
    char line[kLineBuffer]{};  // read past a line's end by the 16-byte tests
    for (;;) {
        const TextStream::Line read = stream->read_line(line, kLineBuffer - 1);
        if (read.length == 0 && !read.has_end) break;
        ++line_number;
        if (job.report.level_on()) print_line_counter(job, line_number);
        if (!read.has_end) report_warning(job.report, at_line(line_number), kWarnLineTooLong);
        const int length = read.length;
        if (store_plain_voice_line(job, line, static_cast<std::size_t>(length), line_number)) continue;
        // normalise_line makes every control byte, NUL included, a blank:
        // the line is a C string from there on.
        line[length] = '\0';
        const std::size_t tidy_length = normalise_line(line, static_cast<std::size_t>(length));
        if (tidy_length == 0) continue;
        if (job.lines.store_line(job, line, tidy_length, line_number) != 0) {
            stored_all = false;
            break;
        }
    }
    if (job.report.level_on()) std::fputs("\n", job.report.out);
    job.lines.end_line_store();
    return stored_all;
}

}  // namespace melodine
