// File services: handles that are never 0, failures reported as 0 with the
// system's error code kept in last_os_error. Virtual so that tests can inject
// faults (a short write, a failed create, a failed open).
#pragma once

#include <cstdint>
#include <string>

namespace melodine {

using FileHandle = int;  // 0 = no file

class FileService {
public:
    virtual ~FileService() = default;

    // 0 = no error; set to 0 when each file operation starts and to the
    // system's error code when it fails.
    uint16_t last_os_error = 0;

    // Opens an existing regular file for reading (a directory, a device or
    // a pipe is refused at once). The name follows the host rules: '\'
    // separates directories, letter case is matched loosely.
    virtual FileHandle file_open_read(const std::string& name);
    // The path an existing file of that name is found under (letter case
    // matched loosely), or the name itself when there is none.
    virtual std::string existing_path(const std::string& name);
    // The size of an open file, 0 when it cannot be told.
    virtual uint64_t file_size(FileHandle handle);
    // Creates (or empties) a file for writing.
    virtual FileHandle file_create(const std::string& name);
    virtual uint32_t file_read(FileHandle handle, uint32_t count, void* buffer);
    // Fewer bytes than count with last_os_error 0 means the medium is full.
    virtual uint32_t file_write(FileHandle handle, uint32_t count, const void* buffer);
    virtual void file_close(FileHandle handle);
    // origin: 0 start, 1 current position, 2 end. Returns the new position.
    virtual uint32_t file_seek(FileHandle handle, int32_t offset, int origin);
    virtual int file_delete(const std::string& name);

    // A private temporary file in the current directory, open for reading
    // and writing, that no other run can see and that vanishes when closed.
    virtual FileHandle file_create_private();
    // The same in `directory`, unnamed there and `linkable` (it can take a
    // name later, as the output it becomes); where it cannot be made so,
    // one of file_create_private's, not linkable.
    FileHandle file_create_private_in(const std::string& directory, bool& linkable);
    // A second handle reading the same file from its start.
    virtual FileHandle file_reopen_read(FileHandle handle);
    // A new file beside `target`, for writing: an unnamed one where the file
    // system has them (temp_path empty; file_name_unnamed names it once it
    // is complete), else one with a unique hidden name (in temp_path).
    virtual FileHandle file_create_beside(const std::string& target, std::string& temp_path);
    // A second handle to a file from file_create_private, for writing from
    // its start, when that file can take a name beside `target` later: it
    // stays unnamed (temp_path empty) until file_name_unnamed. 0 where it
    // cannot be named there: another file system, or a private file that
    // had a name once.
    virtual FileHandle file_link_beside(FileHandle handle, const std::string& target, std::string& temp_path);
    // Gives an unnamed file a unique hidden name beside `target` (to
    // temp_path), now that it is complete; 0 when that fails.
    virtual int file_name_unnamed(FileHandle handle, const std::string& target, std::string& temp_path);
    virtual int file_rename(const std::string& from, const std::string& to);
    // A second name for an existing `target` beside it, so that it can come
    // back if what replaces it is taken away again; empty when there is no
    // such file or it cannot have one.
    virtual std::string file_keep_aside(const std::string& target);
    // Gives `to` the permission bits of `from`, when `from` exists.
    virtual void file_copy_mode(const std::string& from, const std::string& to);

    // The system's descriptor behind a handle of this service.
    static int descriptor_of(FileHandle handle) { return to_fd(handle); }

protected:
    static FileHandle to_handle(int fd) { return fd + 1; }
    static int to_fd(FileHandle handle) { return handle - 1; }
    void fail(int error_code);
};

}  // namespace melodine
