#include "compiler/compile.h"

#include <cstdio>
#include <cstdlib>

#include "compiler/file_names.h"
#include "compiler/hints/hints.h"
#include "compiler/music_recorder.h"
#include "compiler/score_places.h"
#include "platform/keyboard.h"
#include "platform/memory_files.h"

namespace melodine {
namespace {

// A stream whose text ends up in a string.
class CapturedText {
public:
    CapturedText() : file_(open_memstream(&data_, &size_)) {}
    // The stream must be closed before its buffer is freed, as closing may still write to it.
    ~CapturedText() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(data_);
    }
    // The open stream keeps the addresses of data_ and size_, so the object must stay where it is.
    CapturedText(const CapturedText&) = delete;
    CapturedText& operator=(const CapturedText&) = delete;
    FILE* file() const { return file_; }
    std::string text() {
        // The buffer pointer and size are only current after a flush. Needs an open stream.
        std::fflush(file_);
        return {data_, size_};
    }

private:
    // Declared before file_, so that these initialisers run before open_memstream is given their
    // addresses and cannot overwrite what it stores.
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
    // The owner is shared only if the view covers exactly its bytes; a view of a part would
    // otherwise get places counted in a different text.
    const bool shared = input.score_owner && input.score_owner->data() == input.score.data() &&
                        input.score_owner->size() == input.score.size();
    auto places = shared ? std::make_shared<const ScorePlaces>(input.score_owner)
                         : std::make_shared<const ScorePlaces>(input.score);
    result.places = places;

    MemoryFiles files([&input](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        if (!input.instruments) return std::nullopt;
        return input.instruments(name);
    });
    // Registered under the name with its extension forced, because that is the name the run asks
    // for. The bytes are borrowed, so the caller's score must last through the call.
    files.add_borrowed(score_file_name(input.name), input.score);
    // A module nobody reads is written as far as its size: the run and
    // its messages are the same.
    if (!options.collect_module && !options.play) files.keep_no_written_bytes();
    FileService disk;
    if (options.module_sink) files.keep_private_files_on(disk, options.spill_directory);
    ScriptedKeyboard no_keys;
    CapturedText out;
    CapturedText console;
    // Without both streams nothing can run: the result has exit status 1 and no diagnostics.
    if (out.file() == nullptr || console.file() == nullptr) {
        result.exit_status = 1;
        return result;
    }

    MusicRecorder recorder(*places, options.collect_music, options.collect_notes, options.collect_bars);
    CompileSession session(files, no_keys, out.file(), console.file());
    session.score_name = input.name;
    session.message_level = options.message_level;
    session.play = options.play;
    // Without a player, /P fails as a missing driver does, saying why.
    session.player = options.player
                         ? options.player
                         : ModulePlayer([](const std::vector<uint8_t>&, std::string&) { return false; });
    // Names other than SOUND read as unset, so the process's own environment does not affect the
    // result.
    session.environment = [&options](const char* name) -> const char* {
        return std::string_view(name) == "SOUND" && options.sound ? options.sound->c_str() : nullptr;
    };
    session.current_directory = [&options] { return options.current_directory; };
    session.memory_limit = options.memory_limit;
    session.module_limit = options.module_limit;
    session.observer = &recorder;

    result.exit_status = compile(session);
    // An empty path means no module was kept, and the result then holds none.
    if (options.collect_module && !session.module_path.empty()) {
        const auto take = [&options](FileHandle handle) {
            return options.module_file(FileService::descriptor_of(handle));
        };
        // The whole file is offered first; only if that is not taken do the bytes go to the sink
        // piece by piece.
        if (options.module_sink)
            result.module_handed_on =
                (options.module_file && files.hand_over_file(session.module_path, take)) ||
                files.hand_over(session.module_path, options.module_sink);
        else
            result.module = files.take(session.module_path);
    }
    // Moved out only after the run has ended, and before the hints, which read them from the
    // result.
    result.diagnostics = std::move(recorder.diagnostics);
    result.music = std::move(recorder.music);
    result.output = out.text();
    result.console = console.text();
    if (options.collect_hints)
        result.hints = find_hints(*places, result.diagnostics, result.music, recorder.bar_records());
    return result;
}

std::string message_in_voice(const Diagnostic& d) {
    std::string text = d.message;
    // Removes the bar number counted within the score line, so that only one number is shown: "...
    // (bar 3)" with voice_bar 8 and voice 0 becomes "... (bar 8 of M1)". A message that does not
    // end in exactly this suffix keeps its text.
    if (d.bar) {
        const std::string suffix = " (bar " + std::to_string(*d.bar) + ")";
        if (text.size() >= suffix.size() &&
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            text.erase(text.size() - suffix.size());
    }
    if (d.voice_bar) {
        text += " (bar " + std::to_string(*d.voice_bar);
        if (d.voice) text += " of M" + std::to_string(*d.voice + 1);
        text += ")";
    }
    return text;
}

}  // namespace melodine
