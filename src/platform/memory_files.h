// Files that live in memory: the score handed in, the instruments asked of
// the caller, the spill file and the module. For the compile API and the
// tests; nothing reaches a disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_bytes.h"
#include "platform/files.h"

namespace melodine {

class MemoryFiles : public FileService {
public:
    using Bytes = std::vector<uint8_t>;
    // Asked for a name that is not there: its bytes, or none.
    using Source = std::function<std::optional<Bytes>(const std::string& name)>;

    explicit MemoryFiles(Source source = {}) : source_(std::move(source)) {}

    void add(const std::string& name, const Bytes& bytes);
    // A file whose bytes stay the caller's, who keeps them while this
    // lives: a large score is not copied.
    void add_borrowed(const std::string& name, std::string_view bytes);
    // The file's bytes, none when there is no such file.
    std::optional<Bytes> bytes(const std::string& name) const;
    // The same, moved out: the file is gone (no copy of a large module).
    std::optional<Bytes> take(const std::string& name);
    // The same, a piece at a time, each let go once `sink` has it; false
    // when there is no such file or its bytes cannot be read back.
    bool hand_over(const std::string& name, const FileBytes::Sink& sink);
    // Files created from here on keep their size alone, and read back as
    // zeros: for a caller that wants no module, whose bytes would take
    // several times the score.
    void keep_no_written_bytes() { hollow_ = true; }
    // Private files (the spill file) go to `disk`, in `directory` (the
    // current one when empty), where it can hold one: bytes that would
    // otherwise take twice the score in memory. `disk` outlives this.
    void keep_private_files_on(FileService& disk, std::string directory = {}) {
        disk_ = &disk;
        disk_directory_ = std::move(directory);
    }
    // The file itself, when its bytes lie in a private file of `disk` that
    // can take a name later (the spill file became it): offered to `take`,
    // and gone from here once taken (true). False otherwise: the file stays.
    bool hand_over_file(const std::string& name, const std::function<bool(FileHandle disk_handle)>& take);

    FileHandle file_open_read(const std::string& name) override;
    std::string existing_path(const std::string& name) override;
    uint64_t file_size(FileHandle handle) override;
    FileHandle file_create(const std::string& name) override;
    uint32_t file_read(FileHandle handle, uint32_t count, void* buffer) override;
    uint32_t file_write(FileHandle handle, uint32_t count, const void* buffer) override;
    void file_close(FileHandle handle) override;
    uint32_t file_seek(FileHandle handle, int32_t offset, int origin) override;
    int file_delete(const std::string& name) override;
    FileHandle file_create_private() override;
    FileHandle file_reopen_read(FileHandle handle) override;
    FileHandle file_create_beside(const std::string& target, std::string& temp_path) override;
    FileHandle file_link_beside(FileHandle handle, const std::string& target,
                                std::string& temp_path) override;
    int file_rename(const std::string& from, const std::string& to) override;
    int file_name_unnamed(FileHandle handle, const std::string& target, std::string& temp_path) override;
    std::string file_keep_aside(const std::string& target) override;
    void file_copy_mode(const std::string&, const std::string&) override {}

private:
    using File = std::shared_ptr<FileBytes>;
    struct Open {
        File file;
        uint64_t position = 0;
        bool named = true;  // false for a private file that never had a name
    };
    // Names match as the compiler's host does: either separator, any case.
    static std::string key(const std::string& name);
    File find(const std::string& name);
    FileHandle open(File file, bool named);
    Open* opened(FileHandle handle);
    std::string unique_name_beside(const std::string& target);
    File new_file();
    uint64_t size_of(const File& file) const;
    // A borrowed file becomes one of its own before it is changed or handed out.
    void own(const File& file);

    Source source_;
    std::map<std::string, std::pair<std::string, File>> names_;  // key: (name, file)
    std::map<FileHandle, Open> open_;
    FileHandle next_handle_ = 1;
    unsigned next_temp_ = 0;
    bool hollow_ = false;
    FileService* disk_ = nullptr;
    std::string disk_directory_;
    std::map<File, uint64_t> hollow_sizes_;  // the files that keep their size alone
    std::map<File, std::string_view> borrowed_;
};

}  // namespace melodine
