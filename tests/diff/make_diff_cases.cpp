// Writes the cases of the differential check (scripts/diff-check.sh): every
// score of the given directories at several message levels and played, every
// fuzz input under the surroundings its first byte chooses, a few fixed
// invocations, and generated scores.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "case_invocation.h"
#include "diff_case.h"
#include "generated_case.h"

namespace fs = std::filesystem;
using namespace melodine::diffcheck;

namespace {

// Builds the whole set of cases in one run. main parses the options, loads the instruments once,
// then lets score_cases, fuzz_cases, fixed_cases and generated_case fill DiffCase values that a
// single CaseWriter numbers and stores. The number is only the order of writing, so a case added
// early renames the directories of those after it. Errors travel as exceptions to main, which
// removes the half-written directory; the output name appears only once all cases are complete.
const char kUsage[] =
    "Usage: melodine_diff_cases [--count N] [--scores DIR]... [--fuzz-inputs DIR]...\n"
    "                           --instruments DIR OUT_DIR\n"
    "Writes the cases of the differential check into OUT_DIR, which must not exist:\n"
    "  --instruments DIR  the .TMB files that cases put beside their scores\n"
    "  --scores DIR       every .ftm file in DIR, at several message levels and played\n"
    "  --fuzz-inputs DIR  every file in DIR as an input of the compile fuzz target: its\n"
    "                     first byte chooses level, instruments, SOUND, repeats, name\n"
    "  --count N          generated scores (default 1100)\n";

// Keeps the bytes as they are, since scores and fuzz inputs may hold NUL, CR or Ctrl-Z. A file
// that cannot be opened ends the whole run through the exception.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot open");
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error(path.string() + ": cannot read");
    return bytes;
}

// Lists one directory without its subdirectories. The extension is compared in lower case, so
// callers pass it in lower case with its dot; an empty one takes every regular file. Finding
// nothing is an error, so a mistyped directory cannot quietly shrink the check.
std::vector<fs::path> files_in(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string ext = e.path().extension().string();
        // The lambda takes unsigned char because tolower is undefined for negative values, which a
        // plain char above 127 can be.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        if (e.is_regular_file() && (extension.empty() || ext == extension)) files.push_back(e.path());
    }
    // Directory order is unspecified. Sorting keeps the case numbers stable between runs, and also
    // which instruments are first and last, on which add_instrument_tree relies.
    std::sort(files.begin(), files.end());
    if (files.empty())
        throw std::runtime_error(dir.string() + ": no " + (extension.empty() ? "" : extension + " ") +
                                 "files");
    return files;
}

// Gives each case the next number as its directory name, 00000 first, so next_ is also the count
// of cases written.
class CaseWriter {
public:
    explicit CaseWriter(fs::path dir) : dir_(std::move(dir)) {}
    void write(const DiffCase& c) {
        char name[16];
        // Five digits are a minimum: case 100000 gets six. The buffer has room for any 32-bit
        // number and its NUL.
        std::snprintf(name, sizeof name, "%05u", next_++);
        write_case(dir_ / name, c);
    }
    unsigned written() const { return next_; }

private:
    fs::path dir_;
    unsigned next_ = 0;
};

// A score as the examples are compiled: from its own directory, its
// instruments beside it.
void score_cases(CaseWriter& out, const fs::path& file, const Instruments& instruments) {
    const std::string text = read_file(file);
    const std::string stem = file.stem().string();
    // A null sound or player leaves the variable out of the environment altogether, which is not
    // the same as setting it to an empty value.
    struct Variant {
        std::vector<std::string> switches;
        const char* sound;
        const char* player;
    };
    const Variant variants[] = {{{}, nullptr, nullptr},
                                {{"/M0"}, nullptr, nullptr},
                                {{"/M2"}, ".", nullptr},
                                {{"/M0", "/P"}, nullptr, "out.wav"},
                                {{"/P"}, nullptr, "none"}};
    for (const Variant& v : variants) {
        DiffCase c;
        add_instrument_tree(c, instruments);
        c.add_file(file.filename().string(), text);
        c.args = v.switches;
        // The score is named without its extension and ahead of the switches: waltz.ftm with /M0
        // and /P runs as "waltz /M0 /P".
        c.args.insert(c.args.begin(), stem);
        c.label = file.string();
        for (const auto& s : v.switches) c.label += " " + s;
        if (v.sound != nullptr) {
            c.set_env("SOUND", v.sound);
            c.label += std::string(" SOUND=") + v.sound;
        }
        if (v.player != nullptr) {
            c.set_env("ORKPLAY", v.player);
            c.label += std::string(" ORKPLAY=") + v.player;
        }
        out.write(c);
    }
}

// A compile fuzz input, with the surroundings its first byte chooses, at its
// level and at the next, as the fuzz target runs it.
void fuzz_cases(CaseWriter& out, const fs::path& file, const Instruments& instruments) {
    const std::string input = read_file(file);
    // Bits 0 and 1 choose the level, 2 the instruments, 3 and 4 SOUND, 5 and 6 the repeats, 7 the
    // name's case. 0xB6, for example, gives /M2 and then /M-1, instruments, a blank SOUND, one
    // copy and SONG.FTM. An empty input counts as a control byte of 0 with an empty score.
    const auto control = static_cast<unsigned char>(input.empty() ? 0 : input[0]);
    const std::string score = input.empty() ? input : input.substr(1);
    static const char* const levels[] = {"/M0", "/M1", "/M2", "/M-1"};
    static const int repeats[] = {1, 1, 4, 32};
    std::string text;
    // Copies follow each other with no separator, so without a final line feed the last line runs
    // into the next copy's first. The line limit in write_case applies to the repeated text: at 32
    // copies, 2,048 lines each is already too many, and the exception stops the run.
    for (int i = 0; i < repeats[(control >> 5) & 3]; ++i) text += score;
    for (int step = 0; step < 2; ++step) {
        DiffCase c;
        if ((control & 4) != 0) add_instrument_tree(c, instruments);
        if ((control & 8) != 0) c.set_env("SOUND", ".");
        // Bit 3 wins over bit 4. set_env appends without looking for an earlier entry, so both
        // together would put SOUND into the environment twice.
        if ((control & 8) == 0 && (control & 16) != 0) c.set_env("SOUND", "   ");
        c.add_file((control & 128) != 0 ? "SONG.FTM" : "song.ftm", text);
        // The mask wraps the second step round: level 3, /M-1, is followed by /M0.
        c.args = {"song", levels[(control + step) & 3]};
        c.label = file.string() + " " + levels[(control + step) & 3];
        out.write(c);
    }
}

// Invocations and scores that the generator does not make.
void fixed_cases(CaseWriter& out, const Instruments& instruments) {
    // An empty score means no song.ftm at all, not an empty file; cases that need an empty file, a
    // directory or a later text in its place add it themselves.
    const auto with = [&](const char* label, std::vector<std::string> args, const std::string& score) {
        DiffCase c;
        c.label = label;
        c.args = std::move(args);
        if (!score.empty()) c.add_file("song.ftm", score);
        return c;
    };
    out.write(with("no arguments: usage", {}, ""));
    DiffCase play_only = with("/P alone", {"/P"}, "M1|1|\n");
    play_only.set_env("ORKPLAY", "none");
    out.write(play_only);
    out.write(with("two names, the last wins", {"other", "song"}, "M1|1 2 3 4|\n"));
    out.write(with("-P is a name", {"song", "-P"}, "M1|1 2 3 4|\n"));
    out.write(with("missing score", {"nothing"}, "M1|1|\n"));
    DiffCase empty = with("empty score file", {"song", "/M2"}, "");
    // Added by hand, because the helper would leave the file out.
    empty.add_file("song.ftm", "");
    out.write(empty);
    out.write(with("comments and blanks only", {"song"}, "; nothing\n\n   \n\t; more\n"));
    out.write(with("header only", {"song", "/M2"}, ".TITLE Only\n.TEMPO 90\n.KEY G\n"));
    DiffCase directory = with("score name is a directory", {"song"}, "");
    // A file below song.ftm makes write_bytes create song.ftm as a directory. The cases for the
    // module, spill file and sound use the same trick.
    directory.add_file("song.ftm/inside", "x");
    out.write(directory);

    // Files that cannot be created: the module, the spill file, the sound.
    DiffCase module_dir = with("the module's name is taken by a directory", {"song"}, "M1|1 2 3 4|\n");
    module_dir.add_file("song.ork/inside", "x");
    out.write(module_dir);
    melodine::bench::ScoreShape big;
    // Large, so that the music outgrows the event buffer and the spill file is wanted; with a
    // short score the blocked name would not matter.
    big.bytes = 200000;
    DiffCase spill_dir = with("the spill file's name is taken by a directory", {"song"},
                              melodine::bench::generate_score(big).text);
    spill_dir.add_file("%%ORK%%/inside", "x");
    out.write(spill_dir);
    DiffCase sound_dir =
        with("the sound file's name is taken by a directory", {"song", "/P"}, "M1|1 2 3 4|\n");
    sound_dir.add_file("out.wav/inside", "x");
    sound_dir.set_env("ORKPLAY", "out.wav");
    out.write(sound_dir);

    // A 129th instrument is one too many.
    DiffCase many = with("129 instruments", {"song", "/M2"}, "");
    std::string score = ".TITLE Many instruments\n";
    for (int i = 0; i < 130; ++i) {
        const std::string name = "I" + std::to_string(1000 + i);
        many.add_file(name + ".TMB", instruments[static_cast<std::size_t>(i) % instruments.size()].second);
        score += "M" + std::to_string(1 + i % 16) + "|[INS=" + name + "]1 2 3 4|\n";
    }
    // Names the first instrument again after the limit has been passed, so a repeated name is
    // tried there as well as new ones.
    score += "M1|[INS=I1000]5 6 7 1|\n";
    many.add_file("song.ftm", score);
    out.write(many);
}

struct Options {
    unsigned count = 1100;
    std::vector<fs::path> scores, fuzz_inputs;
    fs::path instruments, out;
};

// 0 when the command line is good, else the exit status.
int parse(int argc, char** argv, Options& o) {
    // An option that lacks its value matches no branch before the last and gives 2, as does a
    // second output directory. The directory options for scores and fuzz inputs may be repeated
    // and add up.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--count" && has_value) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[++i], &end, 10);
            // Trailing characters are refused, as in "12x". A value of -1 is refused too, since
            // strtoul wraps it to a huge number.
            if (*end != '\0' || n > 1000000) return 2;
            o.count = static_cast<unsigned>(n);
        } else if (a == "--scores" && has_value) {
            o.scores.emplace_back(argv[++i]);
        } else if (a == "--fuzz-inputs" && has_value) {
            o.fuzz_inputs.emplace_back(argv[++i]);
        } else if (a == "--instruments" && has_value) {
            o.instruments = argv[++i];
        } else if (!a.starts_with("--") && o.out.empty()) {
            o.out = a;
        } else {
            return 2;
        }
    }
    return o.out.empty() || o.instruments.empty() ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (parse(argc, argv, o) != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code ec;
    // An error while asking counts like an existing target, so nothing is written when the answer
    // is unknown.
    if (fs::exists(o.out, ec) || ec) {
        std::fprintf(stderr, "melodine_diff_cases: %s: already exists\n", o.out.c_str());
        return 1;
    }
    // Written beside the target under another name, renamed when complete.
    const fs::path partial = o.out.string() + ".partial-" + std::to_string(::getpid());
    try {
        Instruments instruments;
        for (const auto& f : files_in(o.instruments, ".tmb"))
            instruments.emplace_back(f.stem().string(), read_file(f));
        // Comes after the instruments are read, so a bad instrument directory leaves nothing on
        // disk. It also creates missing parents of the output directory, which the rename needs.
        fs::create_directories(partial);
        CaseWriter out(partial);
        for (const auto& dir : o.scores)
            for (const auto& f : files_in(dir, ".ftm")) score_cases(out, f, instruments);
        for (const auto& dir : o.fuzz_inputs)
            for (const auto& f : files_in(dir, "")) fuzz_cases(out, f, instruments);
        fixed_cases(out, instruments);
        // The loop index is the seed, not the case number, so generated case 7 makes the same
        // choices however many cases precede it.
        for (unsigned i = 0; i < o.count; ++i) out.write(generated_case(i, instruments));
        // The partial directory has the same parent as the target, so the rename needs no copying.
        fs::rename(partial, o.out);
        std::printf("melodine_diff_cases: %u cases in %s\n", out.written(), o.out.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "melodine_diff_cases: %s\n", e.what());
        // Passing ec keeps a failed removal from throwing out of the handler and hiding the first
        // error.
        fs::remove_all(partial, ec);
        return 1;
    }
    return 0;
}
