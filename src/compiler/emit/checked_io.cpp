/*
 * Wraps file writes and creates so that a failure becomes a numbered error on the reporter as well
 * as a result the caller can test.
 */
#include "compiler/emit/checked_io.h"

#include "compiler/diag/diagnostics.h"
#include "compiler/diag/reporter.h"

namespace melodine {

int write_checked(FileService& files, Reporter& report, FileHandle handle, uint32_t count, const void* buffer,
                  const std::string& name) {
    if (files.file_write(handle, count, buffer) == count) return 1;
    report_error(report, at_line(0), files.last_os_error != 0 ? kErrWriteFile : kErrDiskFull, name.c_str());
    return 0;
}

FileHandle create_checked(FileService& files, Reporter& report, const std::string& name) {
    const FileHandle handle = files.file_create(name);
    // The zero handle is still returned after the error, so callers must check it.
    if (handle == 0) report_error(report, at_line(0), kErrCreateFile, name.c_str());
    return handle;
}

}  // namespace melodine
