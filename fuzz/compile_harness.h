// One whole compile job on arbitrary bytes, shared by the libFuzzer target
// and the regression test that replays what it found.
//
// The first byte chooses the job's surroundings, the rest is the score:
//   bits 0-1  message level /M0, /M1, /M2, /M-1
//   bit 2     instrument files present in the directory
//   bit 3     SOUND set to "." (instruments then come from ./TMB)
//   bit 4     SOUND set to blanks (the directory becomes \TMB)
//   bits 5-6  the score repeated 1, 1, 4 or 32 times, so that short inputs
//             can fill the event buffer and spill
//   bit 7     score file named SONG.FTM instead of song.ftm
// Never /P: playing belongs to the module target.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "app/command_line.h"
#include "modules/module_reader.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace melodine::fuzzing {

[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "compile harness: %s %s\n", what, detail.c_str());
    std::abort();
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    if (!bytes.empty())
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A .TMB image: 36 bytes that are not read, the register set, padding.
inline std::vector<uint8_t> instrument_file(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size, 0);
    for (std::size_t i = 36; i < size && i < 52; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// The process's private directory: "with" holds instrument files, "bare"
// holds none. Made once; removed when the process exits.
class Workspace {
public:
    static Workspace& get() {
        static Workspace w;
        return w;
    }
    std::string with_instruments, bare;
    FILE* null_out = nullptr;

private:
    Workspace() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/melodine-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed", pattern);
        root_ = pattern;
        with_instruments = root_ + "/with";
        bare = root_ + "/bare";
        std::filesystem::create_directories(with_instruments + "/TMB");
        std::filesystem::create_directories(with_instruments + "/SUB");
        std::filesystem::create_directories(bare);
        write_file(with_instruments + "/PIANO.TMB", instrument_file(52, 1));
        write_file(with_instruments + "/ORGAN.TMB", instrument_file(64, 2));
        write_file(with_instruments + "/SHORT.TMB", instrument_file(51, 3));  // too short to load
        write_file(with_instruments + "/TMB/PIANO.TMB", instrument_file(52, 4));
        write_file(with_instruments + "/TMB/FLUTE.TMB", instrument_file(52, 5));
        write_file(with_instruments + "/SUB/BASS.TMB", instrument_file(52, 6));
        // The names the examples use, under their .TMBPATH.
        std::filesystem::create_directories(with_instruments + "/instruments");
        uint8_t seed = 7;
        for (const char* name : {"BASS", "BDRUM", "BRASS", "CYMBAL", "FLUTE", "HARPSI", "HIHAT", "ORGAN",
                                 "PIANO", "SNARE", "STRINGS", "TOM"})
            write_file(with_instruments + "/instruments/" + name + ".TMB", instrument_file(52, seed++));
        null_out = std::fopen("/dev/null", "w");
        if (null_out == nullptr) fail("cannot open /dev/null");
        // The handler runs after this object is destroyed: it keeps its own copy.
        static std::string root_copy;
        root_copy = root_;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root_copy, ec);
        });
    }
    std::string root_;
};

// Names in the current directory other than the instrument files.
inline std::vector<std::string> loose_entries() {
    std::vector<std::string> names;
    DIR* d = ::opendir(".");
    if (d == nullptr) fail("opendir failed");
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == ".." || n == "TMB" || n == "SUB" || n == "instruments" ||
            (n.size() > 4 && n.substr(n.size() - 4) == ".TMB"))
            continue;
        names.push_back(n);
    }
    ::closedir(d);
    return names;
}

inline std::vector<uint8_t> read_module(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One run of the job on the score in the current directory.
inline int run_and_check(int level, const char* sound, const std::string& module_file) {
    static const char* const levels[] = {"/M0", "/M1", "/M2", "/M-1"};
    Workspace& w = Workspace::get();
    int status = -1;
    {
        FileService files;
        ScriptedKeyboard keys;
        CompileSession session(files, keys, w.null_out, w.null_out);
        session.environment = [sound](const char* name) -> const char* {
            return std::strcmp(name, "SOUND") == 0 ? sound : nullptr;
        };
        const char* argv[] = {"melodine", "song", levels[level]};
        status = run_command_line(session, 3, argv);
    }
    struct stat st {};
    const bool module_exists = ::stat(module_file.c_str(), &st) == 0;
    if (status != 0 && status != 1) fail("exit status", std::to_string(status));
    if (status == 1 && module_exists) fail("module left after an error");
    if (status == 0) {
        if (!module_exists) fail("no module after a clean run");
        const std::vector<uint8_t> image = read_module(module_file);
        fm::OrkModule module;
        std::string error;
        if (!fm::parse_module(image, module, error)) fail("written module refused:", error);
        uint64_t end_tick = 0;
        if (!fm::scan_music(module.music.data(), module.music.size(), end_tick, error))
            fail("written music refused:", error);
    }
    return status;
}

// Runs the job twice, at two message levels; aborts when the job breaks a
// promise of the compiler: an exit status other than 0 or 1, a module left
// after an error, a file left behind, a module that the player's reader
// refuses, or a result that depends on the message level.
inline int compile_one(const uint8_t* data, std::size_t size) {
    Workspace& w = Workspace::get();
    const uint8_t control = size > 0 ? data[0] : 0;
    const uint8_t* score = size > 0 ? data + 1 : data;
    const std::size_t score_size = size > 0 ? size - 1 : 0;

    // Back to the caller's directory afterwards: inputs may be named relative to it.
    const int caller_dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string dir = (control & 4) != 0 ? w.with_instruments : w.bare;
    if (::chdir(dir.c_str()) != 0) fail("chdir failed", dir);
    const char* sound = (control & 8) != 0 ? "." : (control & 16) != 0 ? "   " : nullptr;
    const int repeats[] = {1, 1, 4, 32};
    const int times = repeats[(control >> 5) & 3];
    const bool upper = (control & 128) != 0;
    const std::string score_file = upper ? "SONG.FTM" : "song.ftm";
    const std::string module_file = upper ? "SONG.ORK" : "song.ork";

    std::vector<uint8_t> text;
    text.reserve(score_size * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) text.insert(text.end(), score, score + score_size);
    write_file(score_file, text);

    const int status = run_and_check(control & 3, sound, module_file);
    // The message level changes only what is printed: another level must
    // give the same status and the same module.
    const std::vector<uint8_t> module = read_module(module_file);
    ::unlink(module_file.c_str());
    const int other_level = (control + 1) & 3;
    if (run_and_check(other_level, sound, module_file) != status) fail("status depends on the message level");
    if (read_module(module_file) != module) fail("module depends on the message level");
    ::unlink(module_file.c_str());
    ::unlink(score_file.c_str());
    const std::vector<std::string> left = loose_entries();
    if (!left.empty()) fail("file left behind:", left.front());
    if (caller_dir >= 0) {
        if (::fchdir(caller_dir) != 0) fail("cannot return to the caller's directory");
        ::close(caller_dir);
    }
    return status;
}

}  // namespace melodine::fuzzing
