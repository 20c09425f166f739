#include "score/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/file_names.h"
#include "app/job.h"
#include "diag/diagnostics.h"
#include "score/byte_groups.h"
#include "score/text.h"
#include "sys/host_paths.h"

namespace melodine {
namespace {

constexpr int kLineBuffer = 160;  // one read takes at most 159 characters

// The score as a text stream: CR LF reads as LF, Ctrl-Z ends the file.
class TextStream {
public:
    explicit TextStream(int fd) : fd_(fd) {}
    ~TextStream() { ::close(fd_); }
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // Reads up to and including the next LF, at most max characters.
    // Returns the count (NUL bytes included), 0 at the end of the file.
    int read_line(char* out, int max) {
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

private:
    // The length of the run before the first LF, CR or Ctrl-Z, found 16
    // bytes at a time (the buffer has room to read past its end).
    static std::size_t plain_run(const char* p, std::size_t n) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(p);
        for (std::size_t i = 0; i < n; i += 16) {
            if (const uint32_t stops = bytes_among<'\n', '\r', 26>(bytes + i); stops != 0)
                return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(stops)));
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
        for (;;) {
            const ssize_t n = ::read(fd_, buf_, sizeof buf_ - 16);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended_ = true;
                return false;
            }
            len_ = static_cast<std::size_t>(n);
            pos_ = 0;
            return true;
        }
    }

    int fd_;
    char buf_[65536 + 16]{};
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
};

// "Line - %d\r", written for every line read, so without printf.
void print_line_counter(Job& job, uint16_t line_number) {
    char text[16] = "Line - ";
    char digits[5];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + line_number % 10);
        line_number = static_cast<uint16_t>(line_number / 10);
    } while (line_number != 0);
    std::size_t length = 7;
    while (n > 0) text[length++] = digits[--n];
    text[length++] = '\r';
    std::fwrite(text, 1, length, job.out);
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
        report_error(job, kErrMemory, 0);
        return false;
    }
    job.lines.start_line_store(std::move(first));

    force_extension(job.score_name, ".FTM");
    to_upper(job.score_name.data());
    job.score_base_name = strip_directory(job.score_name);
    if (job.level_on()) std::fprintf(job.out, "Composing %s\n\n", job.score_name.c_str());

    job.opened_score_path = resolve_existing_path(job.score_name);
    int fd = ::open(job.opened_score_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {  // a directory holds no score
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        report_error(job, kErrOpenFile, 0, job.score_name.c_str());
        return false;
    }
    auto stream = std::make_unique<TextStream>(fd);

    bool stored_all = true;
    uint16_t line_number = 0;
    char line[kLineBuffer];
    for (;;) {
        const int n = stream->read_line(line, kLineBuffer - 1);
        if (n == 0) break;
        ++line_number;
        if (job.level_on()) print_line_counter(job, line_number);
        int length = n;
        if (line[n - 1] == '\n') {
            length = n - 1;
        } else {
            report_warning(job, kWarnLineTooLong, line_number);
        }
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
    if (job.level_on()) std::fputs("\n", job.out);
    job.lines.end_line_store();
    return stored_all;
}

}  // namespace melodine
