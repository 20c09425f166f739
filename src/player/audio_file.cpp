// WAV and FLAC files through libsndfile, 16-bit at the chip's rate.
#include "player/audio_sink.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#if MELODINE_HAVE_AUDIO
#include <sndfile.h>

#include "platform/shared_library.h"
#endif
#include "platform/output_file.h"

namespace fm {

namespace {

#if MELODINE_HAVE_AUDIO
// libsndfile's calls, loaded with the library the first time a file is
// written; null when the library cannot be had.
struct Sndfile {
    decltype(&::sf_open_fd) open_fd = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_command) command = nullptr;
    decltype(&::sf_strerror) strerror = nullptr;
    decltype(&::sf_writef_short) writef_short = nullptr;
};

const Sndfile* sndfile() {
    static const Sndfile* const api = []() -> const Sndfile* {
        static const SharedLibrary library("libsndfile.so.1");
        static Sndfile calls;
        const bool ok = library.bind(calls.open_fd, "sf_open_fd") && library.bind(calls.close, "sf_close") &&
                        library.bind(calls.command, "sf_command") &&
                        library.bind(calls.strerror, "sf_strerror") &&
                        library.bind(calls.writef_short, "sf_writef_short");
        return ok ? &calls : nullptr;
    }();
    return api;
}
#endif

[[maybe_unused]] bool ends_with_nocase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

#if MELODINE_HAVE_AUDIO

// Written beside its target and put in place when closed after no error.
// A WAV is plain RIFF, which holds at most 4 GiB: a longer one fails at
// the limit, unless it was opened `large`, as RF64 (downgraded to a WAV
// when it stays small after all).
class FileSink final : public AudioSink {
public:
    FileSink(std::string path, bool large) : path_(std::move(path)), large_(large) {}
    ~FileSink() override { FileSink::close(); }

    bool open(int rate, int channels) override {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        const bool flac = ends_with_nocase(path_, ".flac");
        info.format = SF_FORMAT_PCM_16 | (flac ? SF_FORMAT_FLAC : large_ ? SF_FORMAT_RF64 : SF_FORMAT_WAV);
        // The RIFF sizes are 32-bit: the data after a 44-byte header.
        frames_left_ =
            flac || large_ ? UINT64_MAX : (0xFFFFFFFFu - 36u) / (2u * static_cast<unsigned>(channels));
        sf_ = sndfile();
        if (sf_ == nullptr) {
            error_ = path_ + ": cannot create: libsndfile is not installed";
            return false;
        }
        if (!output_.open(path_, error_)) {
            // In the words libsndfile used when it opened the file itself.
            error_ = path_ + ": cannot create: System error : " + std::strerror(errno) + ".";
            return false;
        }
        file_ = sf_->open_fd(output_.fd(), SFM_WRITE, &info, SF_FALSE);
        if (!file_) {
            error_ = path_ + ": cannot create: " + sf_->strerror(nullptr);
            output_.drop();
            return false;
        }
        if (large_ && !flac) sf_->command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        sf_->command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return true;
    }

    bool write(const int16_t* samples, std::size_t frames) override {
        if (!file_) return false;
        if (frames > frames_left_) {
            error_ = path_ + ": longer than a WAV file can hold (4 GiB of samples)";
            failed_ = true;
            return false;
        }
        frames_left_ -= frames;
        const auto n = static_cast<sf_count_t>(frames);
        if (sf_->writef_short(file_, samples, n) != n) {
            error_ = path_ + ": write failed: " + sf_->strerror(file_);
            failed_ = true;
            return false;
        }
        return true;
    }

    void abandon() override { failed_ = true; }

    void close() override {
        if (!file_) return;
        const bool finished = sf_->close(file_) == 0;
        file_ = nullptr;
        if (failed_) {
            output_.drop();
        } else if (!finished) {
            error_ = path_ + ": cannot finish the file";
            output_.drop();
        } else {
            output_.commit(error_);
        }
    }

    std::string error() const override { return error_; }

    bool clipping() const { return file_ && sf_->command(file_, SFC_GET_CLIPPING, nullptr, 0) == SF_TRUE; }

private:
    std::string path_;
    bool large_;
    uint64_t frames_left_ = UINT64_MAX;
    const Sndfile* sf_ = nullptr;
    SNDFILE* file_ = nullptr;
    melodine::OutputFile output_;
    bool failed_ = false;
    std::string error_;
};

#else  // built without audio

class FileSink final : public AudioSink {
public:
    FileSink(std::string path, bool) : path_(std::move(path)) {}
    bool open(int, int) override { return false; }
    bool write(const int16_t*, std::size_t) override { return false; }
    void close() override {}
    std::string error() const override { return path_ + ": built without file output"; }
    bool clipping() const { return false; }

private:
    std::string path_;
};

#endif

}  // namespace

std::unique_ptr<AudioSink> make_file_sink(const std::string& path, bool large) {
    return std::make_unique<FileSink>(path, large);
}

bool file_sink_clipping(const AudioSink& sink) {
    const auto* file = dynamic_cast<const FileSink*>(&sink);
    return file && file->clipping();
}

}  // namespace fm
