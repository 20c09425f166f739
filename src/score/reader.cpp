#include "score/reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/file_names.h"
#include "app/job.h"
#include "diag/diagnostics.h"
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
            int c = get();
            if (c < 0) break;
            if (c == '\r' && peek() == '\n') c = get();
            out[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        return n;
    }

private:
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
            const ssize_t n = ::read(fd_, buf_, sizeof buf_);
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
    char buf_[65536];
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
};

}  // namespace

void normalise_line(char* text) {
    if (char* comment = std::strchr(text, ';')) *comment = '\0';
    controls_to_spaces(text);
    trim_right(text);
    trim_left(text);
    squeeze_spaces(text);
    if (text[0] == '\0' || text[0] == '.') return;
    colons_to_bars(text);
    drop_space_before(text, "T-./^=|");
    drop_space_after(text, "~@#=|");
}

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
    const int fd = ::open(job.opened_score_path.c_str(), O_RDONLY | O_CLOEXEC);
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
        if (job.level_on()) std::fprintf(job.out, "Line - %d\r", line_number);
        int length = n;
        if (line[n - 1] == '\n') {
            length = n - 1;
        } else {
            report_warning(job, kWarnLineTooLong, line_number);
        }
        // Every control byte, NUL included, is a blank: the line is a C string from here on.
        for (int i = 0; i < length; ++i)
            if (static_cast<unsigned char>(line[i]) < 32) line[i] = ' ';
        line[length] = '\0';
        normalise_line(line);
        if (line[0] == '\0') continue;
        if (job.lines.store_line(job, line, line_number) != 0) {
            stored_all = false;
            break;
        }
    }
    if (job.level_on()) std::fputs("\n", job.out);
    job.lines.end_line_store();
    return stored_all;
}

}  // namespace melodine
