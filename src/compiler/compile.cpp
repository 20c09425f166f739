#include "compiler/compile.h"

#include <cstdio>
#include <cstdlib>

#include "compiler/diag/diagnostics.h"
#include "compiler/file_names.h"
#include "compiler/job.h"
#include "compiler/job_driver.h"
#include "compiler/play/module_to_play.h"
#include "compiler/music_recorder.h"
#include "compiler/source_map.h"
#include "platform/keyboard.h"
#include "platform/memory_files.h"

namespace melodine {
namespace {

// A stream whose text ends up in a string.
class CapturedText {
public:
    CapturedText() : file_(open_memstream(&data_, &size_)) {}
    ~CapturedText() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(data_);
    }
    CapturedText(const CapturedText&) = delete;
    CapturedText& operator=(const CapturedText&) = delete;
    FILE* file() const { return file_; }
    std::string text() {
        std::fflush(file_);
        return {data_, size_};
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    FILE* file_;
};

// The score's name as a file: the name given, with its extension as the
// compiler will ask for it.
std::string score_file_name(const std::string& given) {
    std::string name = given;
    force_extension(name, ".FTM");
    return name;
}

// The whole file, through the run's file service.
std::optional<std::vector<uint8_t>> file_bytes(FileService& files, const std::string& path) {
    const FileHandle file = files.file_open_read(path);
    if (file == 0) return std::nullopt;
    std::vector<uint8_t> bytes(files.file_size(file));
    const uint32_t n =
        bytes.empty() ? 0 : files.file_read(file, static_cast<uint32_t>(bytes.size()), bytes.data());
    files.file_close(file);
    if (n != bytes.size()) return std::nullopt;
    return bytes;
}

// /P with the caller's player: the module's bytes go to it.
void play_with(const ModulePlayer& player, FILE* console, const ModuleToPlay& request) {
    std::string why = "no player";
    const std::optional<std::vector<uint8_t>> module = file_bytes(request.files, request.module.path);
    if (!player || !module || !player(*module, why)) {
        report_error(request.report, at_line(0), kErrNoDriver);
        std::fprintf(console, "%s\n", why.c_str());
        return;
    }
    if (request.report.level_on()) std::fputs("  [playing music]\n", request.report.out);
}

}  // namespace

int compile(CompileSession& session) {
    Job job(session.files, session.keyboard, session.out, session.console);
    if (session.environment) job.environment = session.environment;
    if (session.current_directory) job.current_directory = session.current_directory;
    if (session.memory_limit != 0) job.memory.limit_units = session.memory_limit / 16;
    job.report.message_level = static_cast<int16_t>(session.message_level);
    job.play = session.play;
    job.score_name = session.score_name;
    job.report.observer = session.observer;
    if (session.play_stage)
        job.play_stage = session.play_stage;
    else if (session.player)
        job.play_stage = [&session](const ModuleToPlay& r) { play_with(session.player, session.console, r); };

    std::fputs(kBanner.data(), job.report.out);
    const int status = compile_job(job);
    session.module_path = status == 0 && job.module.in_place ? job.module.path : std::string();
    return status;
}

CompileResult compile(const CompileInput& input) {
    const CompileOptions& options = input.options;
    CompileResult result;

    MemoryFiles files([&input](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        if (!input.instruments) return std::nullopt;
        return input.instruments(name);
    });
    files.add(score_file_name(input.name), std::vector<uint8_t>(input.score.begin(), input.score.end()));
    ScriptedKeyboard no_keys;
    CapturedText out;
    CapturedText console;
    if (out.file() == nullptr || console.file() == nullptr) {
        result.exit_status = 1;
        return result;
    }

    const SourceMap source(input.score);
    MusicRecorder recorder(source, options.collect_music);
    CompileSession session(files, no_keys, out.file(), console.file());
    session.score_name = input.name;
    session.message_level = options.message_level;
    session.play = options.play;
    session.player = options.player
                         ? options.player
                         : ModulePlayer([](const std::vector<uint8_t>&, std::string&) { return false; });
    session.environment = [&options](const char* name) -> const char* {
        return std::string_view(name) == "SOUND" && options.sound ? options.sound->c_str() : nullptr;
    };
    session.current_directory = [&options] { return options.current_directory; };
    session.memory_limit = options.memory_limit;
    session.observer = &recorder;

    result.exit_status = compile(session);
    if (!session.module_path.empty()) result.module = files.bytes(session.module_path);
    result.diagnostics = std::move(recorder.diagnostics);
    result.music = std::move(recorder.music);
    result.output = out.text();
    result.console = console.text();
    return result;
}

}  // namespace melodine
