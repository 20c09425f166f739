/*
 * Chooses the directory for instrument files, joins paths, and reads a file's register set into
 * the bank. load_instrument fills the place at bank.count but changes neither count nor names, so
 * until its caller raises count, the next load overwrites the same place.
 */
#include "compiler/emit/instruments.h"

#include <cstdio>

#include "compiler/diag/reporter.h"
#include "compiler/file_names.h"
#include "compiler/read/text.h"
#include "platform/files.h"

namespace melodine {

void set_instrument_directory(InstrumentBank& bank,
                              const std::function<const char*(const char*)>& environment,
                              const std::function<std::string()>& current_directory, Reporter& report) {
    std::string& dir = bank.directory;
    if (const char* sound = environment("SOUND")) {
        // Works on a copy, since the variable's text is const; dir takes its own copy before value
        // goes.
        std::string value = sound;
        dir = trim_left(trim_right(value.data()));  // the trimmed text ends at its NUL
        dir += "/TMB";
    } else
        dir = current_directory();
    to_upper(dir.data());
    if (report.level_detail()) std::fprintf(report.out, "Instrumnet directory - %s\n", dir.c_str());
}

void join_path(std::string& directory, const std::string& name) {
    // An empty directory gets no separator, so the name stays relative instead of starting at the
    // root.
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') directory += '/';
    directory += name;
}

bool load_instrument(InstrumentBank& bank, FileService& files, Reporter& report, Where where,
                     const std::string& path) {
    // Checked before the read, as place 128 would lie past the end of register_sets.
    if (bank.count >= InstrumentBank::kMax) {
        report_error(report, where, kErrTooManyInstruments, strip_directory(path).c_str());
        return false;
    }
    const FileHandle file = files.file_open_read(path);
    if (file == 0) {
        report_error(report, where, kErrOpenFile, path.c_str());
        return false;
    }
    uint8_t skipped[36];
    // The reads run in order: 36 bytes are passed over, then 16 go straight into the bank, so a
    // file under 52 bytes fails.
    const bool ok = files.file_read(file, 36, skipped) == 36 &&
                    files.file_read(file, 16, bank.register_sets[bank.count].data()) == 16;
    if (!ok) report_error(report, where, kErrReadFile, path.c_str());
    files.file_close(file);
    return ok;
}

}  // namespace melodine
