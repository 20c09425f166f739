// A file service that fails on purpose: a full medium or a write error on the
// module or the spill file, a create, reopen, link or rename that fails.
#pragma once

#include <cerrno>

#include "platform/files.h"

namespace melodine::testing {

// Each override looks at its switch first: when set, it leaves a code in last_os_error and returns
// 0, otherwise the real service does the work. The handles that service returns are remembered, so
// that reads and writes can later be matched to the module, the spill file or its reopened copy.
class FaultyFiles : public FileService {
public:
    enum class Fault { none, full, error };
    Fault module_write = Fault::none;
    Fault spill_write = Fault::none;
    bool fail_private = false;
    bool fail_reopen = false;
    bool fail_rename = false;
    bool fail_beside = false;
    bool fail_link = false;     // the spill file cannot become the module
    bool empty_reopen = false;  // a reopened spill file reads back nothing

    FileHandle file_create_beside(const std::string& target, std::string& temp_path) override {
        if (fail_beside) {
            last_os_error = EACCES;
            return 0;
        }
        module_ = FileService::file_create_beside(target, temp_path);
        return module_;
    }
    FileHandle file_link_beside(FileHandle handle, const std::string& target,
                                std::string& temp_path) override {
        if (fail_link) {
            last_os_error = EXDEV;
            return 0;
        }
        // From here writes to this handle follow module_write. Should it equal spill_,
        // module_write still wins, as file_write compares with module_ first.
        module_ = FileService::file_link_beside(handle, target, temp_path);
        return module_;
    }
    FileHandle file_create_private() override {
        if (fail_private) {
            last_os_error = EACCES;
            return 0;
        }
        spill_ = FileService::file_create_private();
        return spill_;
    }
    FileHandle file_reopen_read(FileHandle handle) override {
        if (fail_reopen) {
            last_os_error = EIO;
            return 0;
        }
        reopened_ = FileService::file_reopen_read(handle);
        return reopened_;
    }
    int file_rename(const std::string& from, const std::string& to) override {
        if (fail_rename) {
            last_os_error = EXDEV;
            return 0;
        }
        return FileService::file_rename(from, to);
    }
    uint32_t file_read(FileHandle handle, uint32_t count, void* buffer) override {
        // Only the reopened handle is affected. Zero bytes with last_os_error cleared looks like
        // an empty file, not a read error.
        if (empty_reopen && handle == reopened_) {
            last_os_error = 0;
            return 0;
        }
        return FileService::file_read(handle, count, buffer);
    }
    uint32_t file_write(FileHandle handle, uint32_t count, const void* buffer) override {
        // Handles matching neither file are written normally.
        const Fault fault = handle == module_ ? module_write : handle == spill_ ? spill_write : Fault::none;
        if (fault == Fault::full) {
            last_os_error = 0;
            // Half the bytes really reach the file: a request for 100 writes 50, and a request for
            // 1 writes none. The short count, without an error code, is the sign of a full medium.
            return FileService::file_write(handle, count / 2, buffer);
        }
        if (fault == Fault::error) {
            last_os_error = EIO;
            return 0;
        }
        return FileService::file_write(handle, count, buffer);
    }

private:
    // Until a file is opened these match neither a real handle nor the 0 of a failed call.
    FileHandle module_ = -1;
    FileHandle spill_ = -1;
    FileHandle reopened_ = -1;
};

}  // namespace melodine::testing
