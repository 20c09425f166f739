#include "compiler/compile.h"

#include <cstdio>
#include <cstdlib>

#include "compiler/diag/diagnostics.h"
#include "compiler/file_names.h"
#include "compiler/job.h"
#include "compiler/job_driver.h"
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

}  // namespace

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
    {
        Job job(files, no_keys, out.file(), console.file());
        job.environment = [&options](const char* name) -> const char* {
            return std::string_view(name) == "SOUND" && options.sound ? options.sound->c_str() : nullptr;
        };
        job.current_directory = [&options] { return options.current_directory; };
        if (options.memory_limit != 0) job.memory.limit_units = options.memory_limit / 16;
        job.message_level = static_cast<int16_t>(options.message_level);
        job.play = options.play;
        job.score_name = input.name;
        job.observer = &recorder;
        job.play_stage = [&options, &files, &console](Job& j) {
            std::string why = "no player";
            const std::optional<std::vector<uint8_t>> module = files.bytes(j.module_path);
            if (!options.player || !module || !options.player(*module, why)) {
                report_error(j, at_line(0), kErrNoDriver);
                std::fprintf(console.file(), "%s\n", why.c_str());
                return;
            }
            if (j.level_on()) std::fputs("  [playing music]\n", j.out);
        };

        print_banner(job);
        result.exit_status = compile_job(job);
        recorder.finish(job);
        if (result.exit_status == 0 && job.module_in_place) result.module = files.bytes(job.module_path);
    }
    result.diagnostics = std::move(recorder.diagnostics);
    result.music = std::move(recorder.music);
    result.output = out.text();
    result.console = console.text();
    return result;
}

}  // namespace melodine
