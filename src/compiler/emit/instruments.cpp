#include "compiler/emit/instruments.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "compiler/file_names.h"
#include "compiler/job.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/emit/event_writer.h"
#include "compiler/read/text.h"

namespace melodine {
namespace {}  // namespace

void set_instrument_directory(Job& job) {
    std::string& dir = job.bank.directory;
    if (const char* sound = job.environment("SOUND")) {
        std::string value = sound;
        dir = trim_left(trim_right(value.data()));  // the trimmed text ends at its NUL
        dir += "/TMB";
    } else
        dir = job.current_directory();
    to_upper(dir.data());
    if (job.report.level_detail()) std::fprintf(job.report.out, "Instrumnet directory - %s\n", dir.c_str());
}

void join_path(std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') directory += '/';
    directory += name;
}

int find_instrument(Job& job, const std::string& name) {
    if (job.report.level_detail()) {
        const VoiceState* v = job.current_voice;
        std::fprintf(job.report.out, "Channel %02d = %s (line %u - bar %d)\n", v ? v->channel + 1 : 0,
                     name.c_str(), voice_line(job), v ? v->bar_number : 0);
    }
    for (int i = 0; i < job.bank.count; ++i)
        if (job.bank.names[i] == name) return i + 1;
    return 0;
}

bool load_instrument(Job& job, const std::string& path) {
    InstrumentBank& bank = job.bank;
    if (bank.count >= InstrumentBank::kMax) {
        report_error(job.report, in_voice(job), kErrTooManyInstruments, strip_directory(path).c_str());
        return false;
    }
    const FileHandle file = job.files.file_open_read(path);
    if (file == 0) {
        report_error(job.report, in_voice(job), kErrOpenFile, path.c_str());
        return false;
    }
    uint8_t skipped[36];
    bool ok = job.files.file_read(file, 36, skipped) == 36 &&
              job.files.file_read(file, 16, bank.register_sets[bank.count].data()) == 16;
    if (!ok) report_error(job.report, in_voice(job), kErrReadFile, path.c_str());
    job.files.file_close(file);
    return ok;
}

void select_instrument(Job& job, const char* value) {
    std::string path;
    if (std::strpbrk(value, "\\/:") != nullptr) {
        path = value;
    } else {
        path = job.bank.directory;
        join_path(path, value);
    }
    force_extension(path, ".TMB");
    std::string name = strip_directory(path);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);

    int n = find_instrument(job, name);
    if (n == 0 && load_instrument(job, path)) {
        job.bank.names[job.bank.count] = name;
        n = ++job.bank.count;
    }
    if (n == 0) return;
    emit_program_change(job, static_cast<uint8_t>(n - 1));
    if (job.report.observer != nullptr)
        job.report.observer->change(job, ScoreChange::Kind::instrument, n, 0, value);
}

}  // namespace melodine
