/*
 * Reads a score file into memory and hands its text to the compiler with the outputs the caller
 * asked for. The text is held by a shared pointer that travels with the input, so it outlives the
 * call that read it. While compiling, a callback loads instrument files from disk and notes their
 * paths in the result.
 */
#include "melo/score_compile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "melo/output_file.h"
#include "platform/host_paths.h"

namespace melo {

namespace {

std::string current_directory() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? "/" : dir.string();
}

// The score as read: the compile reads it where it lies, and its places
// keep it.
void compile_score_text(CompiledScore& score, std::shared_ptr<const std::string> text,
                        const CompileNeeds& needs) {
    melodine::CompileInput input;
    input.options.collect_notes = needs.notes;
    input.options.collect_bars = needs.bars;
    input.options.collect_module = needs.module;
    input.options.module_sink = needs.module_sink;
    input.options.spill_directory = needs.spill_directory;
    input.options.module_file = needs.module_file;
    input.score = *text;
    // Comes after the text is dereferenced above, since the move leaves the pointer null.
    input.score_owner = std::move(text);
    input.name = score.path;
    input.options.message_level = 0;
    if (const char* sound = std::getenv("SOUND")) input.options.sound = sound;
    input.options.current_directory = current_directory();
    score.instrument_files.clear();
    std::vector<std::string>& files = score.instrument_files;
    input.instruments = [&files](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        const std::string host = melodine::resolve_existing_path(melodine::host_path(path));
        // The path is noted before the read, so a file that can't be opened is listed too; one
        // asked for twice is listed once.
        if (std::find(files.begin(), files.end(), host) == files.end()) files.push_back(host);
        std::string bytes, error;
        if (!read_whole_file(host, bytes, error)) return std::nullopt;
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    score.result = melodine::compile(input);
}

}  // namespace

bool compile_score_file(const std::string& path, CompiledScore& score, std::string& error,
                        const CompileNeeds& needs) {
    // Reset first, so a failed read leaves just the path and nothing from an earlier compile.
    score = CompiledScore{};
    score.path = path;
    std::string text;
    if (!read_whole_file(path, text, error)) return false;
    compile_score_text(score, std::make_shared<const std::string>(std::move(text)), needs);
    return true;
}

}  // namespace melo
