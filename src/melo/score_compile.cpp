#include "melo/score_compile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/host_paths.h"

namespace melo {

namespace {

std::string current_directory() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? "/" : dir.string();
}

bool read_bytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

void compile_score_bytes(CompiledScore& score) {
    melodine::CompileInput input;
    input.score = score.bytes;
    input.name = score.path;
    input.options.message_level = 0;
    if (const char* sound = std::getenv("SOUND")) input.options.sound = sound;
    input.options.current_directory = current_directory();
    score.instrument_files.clear();
    std::vector<std::string>& files = score.instrument_files;
    input.instruments = [&files](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        const std::string host = melodine::resolve_existing_path(melodine::host_path(path));
        if (std::find(files.begin(), files.end(), host) == files.end()) files.push_back(host);
        std::string bytes;
        if (!read_bytes(host, bytes)) return std::nullopt;
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    score.result = melodine::compile(input);
}

bool compile_score_file(const std::string& path, CompiledScore& score, std::string& error) {
    score = CompiledScore{};
    score.path = path;
    if (!read_bytes(path, score.bytes)) {
        error = path + ": " + std::strerror(errno != 0 ? errno : ENOENT);
        return false;
    }
    compile_score_bytes(score);
    return true;
}

}  // namespace melo
