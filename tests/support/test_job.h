// A fresh job with its messages captured, for tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "compiler/job.h"
#include "compiler/play/player.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace melodine::testing {

class CapturedStream {
public:
    // The stream stores the buffer's address and length through these pointers. Both members are
    // declared before file_, so their initial values are set first and cannot overwrite what
    // open_memstream stores.
    CapturedStream() : file_(open_memstream(&data_, &size_)) {}
    ~CapturedStream() {
        // Closing may still update the buffer, so it is freed only afterwards.
        std::fclose(file_);
        std::free(data_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    FILE* file() { return file_; }
    std::string text() {
        // data_ and size_ are current only after a flush or a close.
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    FILE* file_;
};

struct TestJob {
    explicit TestJob(std::unique_ptr<FileService> service = std::make_unique<FileService>())
        : files(std::move(service)), job(*files, keys, out.file(), console.file()) {
        // Capturing this lets a test change sound_set and sound after construction. Names other
        // than SOUND read as unset.
        job.environment = [this](const char* name) -> const char* {
            if (std::string(name) == "SOUND") return sound_set ? sound.c_str() : nullptr;
            return nullptr;
        };
    }
    std::string output() { return out.text(); }
    std::string console_output() { return console.text(); }

    std::unique_ptr<FileService> files;
    ScriptedKeyboard keys;
    CapturedStream out;
    CapturedStream console;
    bool sound_set = false;
    std::string sound;
    Job job;
};

}  // namespace melodine::testing
