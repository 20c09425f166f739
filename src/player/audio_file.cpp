// WAV and FLAC files through libsndfile, 16-bit at the chip's rate.
#include "player/audio_sink.h"

#include <algorithm>
#include <cctype>

#if MELODINE_HAVE_AUDIO
#include <sndfile.h>

#include "platform/shared_library.h"
#endif

namespace fm {

namespace {

#if MELODINE_HAVE_AUDIO
// libsndfile's calls, loaded with the library the first time a file is
// written; null when the library cannot be had.
struct Sndfile {
    decltype(&::sf_open) open = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_command) command = nullptr;
    decltype(&::sf_strerror) strerror = nullptr;
    decltype(&::sf_writef_short) writef_short = nullptr;
};

const Sndfile* sndfile() {
    static const Sndfile* const api = []() -> const Sndfile* {
        static const SharedLibrary library("libsndfile.so.1");
        static Sndfile calls;
        const bool ok = library.bind(calls.open, "sf_open") && library.bind(calls.close, "sf_close") &&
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

class FileSink final : public AudioSink {
public:
    explicit FileSink(std::string path) : path_(std::move(path)) {}
    ~FileSink() override { FileSink::close(); }

    bool open(int rate, int channels) override {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_PCM_16 | (ends_with_nocase(path_, ".flac") ? SF_FORMAT_FLAC : SF_FORMAT_WAV);
        sf_ = sndfile();
        if (sf_ == nullptr) {
            error_ = path_ + ": cannot create: libsndfile is not installed";
            return false;
        }
        file_ = sf_->open(path_.c_str(), SFM_WRITE, &info);
        if (!file_) {
            error_ = path_ + ": cannot create: " + sf_->strerror(nullptr);
            return false;
        }
        sf_->command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return true;
    }

    bool write(const int16_t* samples, std::size_t frames) override {
        if (!file_) return false;
        const auto n = static_cast<sf_count_t>(frames);
        if (sf_->writef_short(file_, samples, n) != n) {
            error_ = path_ + ": write failed: " + sf_->strerror(file_);
            return false;
        }
        return true;
    }

    void close() override {
        if (file_) {
            sf_->close(file_);
            file_ = nullptr;
        }
    }

    std::string error() const override { return error_; }

    bool clipping() const { return file_ && sf_->command(file_, SFC_GET_CLIPPING, nullptr, 0) == SF_TRUE; }

private:
    std::string path_;
    const Sndfile* sf_ = nullptr;
    SNDFILE* file_ = nullptr;
    std::string error_;
};

#else  // built without audio

class FileSink final : public AudioSink {
public:
    explicit FileSink(std::string path) : path_(std::move(path)) {}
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

std::unique_ptr<AudioSink> make_file_sink(const std::string& path) {
    return std::make_unique<FileSink>(path);
}

bool file_sink_clipping(const AudioSink& sink) {
    const auto* file = dynamic_cast<const FileSink*>(&sink);
    return file && file->clipping();
}

}  // namespace fm
