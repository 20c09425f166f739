#include "compiler/emit/checked_io.h"

#include "compiler/job.h"
#include "compiler/diag/diagnostics.h"

namespace melodine {

int write_checked(Job& job, FileHandle handle, uint32_t count, const void* buffer, bool spill) {
    if (job.files.file_write(handle, count, buffer) == count) return 1;
    const char* name = spill ? "%%ORK%%" : job.score_name.c_str();
    report_error(job.report, at_line(0), job.files.last_os_error != 0 ? kErrWriteFile : kErrDiskFull, name);
    return 0;
}

FileHandle create_checked(Job& job, const std::string& name) {
    const FileHandle handle = job.files.file_create(name);
    if (handle == 0) report_error(job.report, at_line(0), kErrCreateFile, name.c_str());
    return handle;
}

}  // namespace melodine
