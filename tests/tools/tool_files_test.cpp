// What the module tools do with the files around them, end to end: outputs
// that fail leave nothing behind and touch nothing of the user's, an output
// is never the input, a failed standard output is a failure, inputs that
// are no module file are refused before they are read, and a module's
// texts reach the terminal escaped.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "module_bytes.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOrk2mid = binary_path("tools/ork2mid/ork2mid");
const std::string kOrkdump = binary_path("tools/orkdump/orkdump");
const std::string kOrkplay = binary_path("tools/orkplay/orkplay");
const std::string kFmRender = binary_path("tools/fm-render/fm-render");
const std::string kModules = MELODINE_TEST_DATA "/modules/";

const std::string kEndOfTrack("\x00\xFF\x2F\x00", 4);

class ToolFiles : public ::testing::Test {
protected:
    TempDir dir{false};
    void copy(const char* name, const std::string& as = "") {
        fs::copy_file(kModules + name, dir.file(as.empty() ? name : as));
    }
    std::string text(const std::string& name) {
        const std::vector<uint8_t> b = dir.read(name);
        return {b.begin(), b.end()};
    }
    RunResult run(const std::string& tool, const std::vector<std::string>& args) {
        return run_binary(tool, args, dir.path());
    }
    // The tool through sh, with `redirect` (">/dev/full", ">&-") on its
    // standard output.
    RunResult run_redirected(const std::string& redirect, const std::string& tool,
                             const std::vector<std::string>& args) {
        std::vector<std::string> sh = {"-c", R"(exec "$0" "$@" )" + redirect, tool};
        sh.insert(sh.end(), args.begin(), args.end());
        return run_binary("/bin/sh", sh, dir.path());
    }
};

// Each output name stands for what a user might have there; the run fails
// and what was there is as it was, with nothing added beside it.
TEST_F(ToolFiles, FailedOutputsTouchNothingOfTheUsers) {
    copy("empty.ork");
    copy("damaged_stream.ork");
    fs::create_directory(dir.file("folder"));
    ASSERT_EQ(::mknod(dir.file("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0)
        << "a device node like /dev/full: " << std::strerror(errno);
    dir.write("kept.mid", "KEEP");
    dir.write("kept.svg", "KEEP");
    const struct {
        std::string tool;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {kOrk2mid, {"empty.ork", "folder"}, "ork2mid: folder: cannot create: Is a directory\n"},
        {kOrk2mid, {"empty.ork", "full"}, "ork2mid: full: cannot write: No space left on device\n"},
        {kOrk2mid,
         {"damaged_stream.ork", "kept.mid"},
         "ork2mid: damaged_stream.ork: damaged: truncated event at music byte 7\n"},
        {kOrkdump, {"--roll", "folder", "empty.ork"}, "orkdump: folder: cannot create: Is a directory\n"},
        {kOrkdump, {"--roll", "full", "empty.ork"}, "orkdump: full: cannot write: No space left on device\n"},
        {kOrkdump,
         {"--roll", "kept.svg", "missing.ork"},
         "orkdump: missing.ork: cannot open: No such file or directory\n"},
        {kOrkplay,
         {"-o", "folder.wav", "missing.ork"},
         "orkplay: missing.ork: cannot open: No such file or directory\n"},
    };
    fs::create_directory(dir.file("folder.wav"));
    const std::vector<std::string> before = dir.entries();
    for (const auto& c : cases) {
        const RunResult r = run(c.tool, c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.entries(), before) << c.args[1];
        EXPECT_TRUE(fs::is_directory(dir.file("folder")));
        EXPECT_TRUE(fs::is_character_file(dir.file("full")));
        EXPECT_EQ(text("kept.mid"), "KEEP");
        EXPECT_EQ(text("kept.svg"), "KEEP");
    }
}

// A file the user may not write to is left alone: run as nobody.
TEST_F(ToolFiles, FileThatCannotBeOpenedIsNotRemoved) {
    copy("empty.ork");
    dir.write("theirs.mid", "KEEP");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.file("theirs.mid").c_str(), 0444);
    const RunResult r =
        run_binary("/usr/bin/setpriv",
                   {"--reuid=65534", "--regid=65534", "--clear-groups", kOrk2mid, "empty.ork", "theirs.mid"},
                   dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ork2mid: theirs.mid: cannot create: Permission denied\n");
    EXPECT_EQ(text("theirs.mid"), "KEEP");
}

// A disk that fills: the older file stays whole, no piece of the new one
// is left. In a private mount namespace, on a small tmpfs filled up first.
TEST_F(ToolFiles, FullDiskLeavesTheOlderOutput) {
    copy("every_event.ork");
    const std::string script =
        "set -e; mount -t tmpfs -o size=64k tmpfs \"$1\"; cd \"$1\"; printf KEEP > old.mid; printf KEEP > "
        "old.svg;"
        " printf KEEP > old.wav; dd if=/dev/zero of=filler bs=4k 2>/dev/null || true;"
        " for t in ork2mid orkdump orkplay; do"
        "   case $t in ork2mid) \"$2\" \"$5\" old.mid;; orkdump) \"$3\" --roll old.svg \"$5\";;"
        "   orkplay) \"$4\" -o old.wav \"$5\" >/dev/null;; esac && echo \"$t: exit 0\" || echo \"$t: exit "
        "$?\";"
        " done; cat old.mid old.svg old.wav; echo; ls -A";
    const std::string module = dir.file("every_event.ork");
    fs::create_directory(dir.file("disk"));
    const RunResult r = run_binary("/usr/bin/unshare",
                                   {"-m", "--propagation", "private", "/bin/sh", "-c", script, "sh",
                                    dir.file("disk"), kOrk2mid, kOrkdump, kOrkplay, module},
                                   dir.path());
    ASSERT_EQ(r.status, 0) << "unshare -m and mount -t tmpfs (needs root): " << r.err;
    EXPECT_EQ(r.out,
              "ork2mid: exit 1\norkdump: exit 1\norkplay: exit "
              "1\nKEEPKEEPKEEP\nfiller\nold.mid\nold.svg\nold.wav\n");
    EXPECT_NE(r.err.find("ork2mid: old.mid: cannot write: No space left on device\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("orkdump: old.svg: cannot write: No space left on device\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("orkplay: old.wav: "), std::string::npos) << r.err;
}

// An output that is the module itself, under its own name or another
// (a hard link), is refused and the module stays as it was.
TEST_F(ToolFiles, OutputOntoInputIsRefused) {
    copy("every_event.ork", "a.ork");
    copy("every_event.ork", "m.wav");
    fs::create_hard_link(dir.file("a.ork"), dir.file("link.mid"));
    const std::string not_over = ": is the module being read; it is not overwritten\n";
    const struct {
        std::string tool;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {kOrk2mid, {"a.ork", "a.ork"}, "ork2mid: a.ork" + not_over},
        {kOrk2mid, {"a.ork", "./link.mid"}, "ork2mid: ./link.mid" + not_over},
        {kOrkdump, {"--roll", "a.ork", "a.ork"}, "orkdump: a.ork" + not_over},
        {kOrkplay, {"-o", "m.wav", "m.wav"}, "orkplay: m.wav" + not_over},
    };
    const std::vector<uint8_t> original = dir.read("a.ork");
    for (const auto& c : cases) {
        const RunResult r = run(c.tool, c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.read("a.ork"), original);
        EXPECT_EQ(dir.read("m.wav"), original);
    }
}

// Standard output that is full or closed: exit 1 and one line saying so.
TEST_F(ToolFiles, FailedStandardOutputIsAFailure) {
    copy("every_event.ork");
    const struct {
        std::string tool;
        std::vector<std::string> args;
    } runs[] = {
        {kOrkdump, {"every_event.ork"}}, {kOrkdump, {"--json", "every_event.ork"}},
        {kOrkdump, {"--help"}},          {kOrk2mid, {"--help"}},
        {kOrkplay, {"--help"}},          {kFmRender, {"--help"}},
    };
    const struct {
        const char* redirect;
        const char* reason;
    } outputs[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const auto& o : outputs)
        for (const auto& c : runs) {
            const RunResult r = run_redirected(o.redirect, c.tool, c.args);
            const std::string name = fs::path(c.tool).filename();
            EXPECT_EQ(r.status, 1) << name << " " << c.args[0] << " " << o.redirect;
            EXPECT_EQ(r.err, name + ": standard output: cannot write: " + o.reason + "\n")
                << name << " " << c.args[0];
        }
}

// What is no regular file, or is larger than any module, is refused
// before anything is read.
TEST_F(ToolFiles, InputsThatAreNoModuleFileAreRefused) {
    ASSERT_EQ(::mkfifo(dir.file("pipe.ork").c_str(), 0644), 0);
    {
        std::FILE* f = std::fopen(dir.file("huge.ork").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        fs::resize_file(dir.file("huge.ork"), 4294967296u);  // sparse: nothing on disk
    }
    const struct {
        std::string file;
        std::string reason;
    } inputs[] = {
        {"/dev/zero", "not a regular file"},
        {"pipe.ork", "not a regular file"},
        {"huge.ork", "4294967296 bytes, more than any module can be (at most 4294967295)"},
    };
    for (const auto& in : inputs) {
        const struct {
            std::string tool;
            std::vector<std::string> args;
        } runs[] = {{kOrkdump, {in.file}},
                    {kOrkdump, {"--json", in.file}},
                    {kOrk2mid, {in.file, "out.mid"}},
                    {kOrkplay, {in.file}}};
        for (const auto& c : runs) {
            const RunResult r = run(c.tool, c.args);
            const std::string name = fs::path(c.tool).filename();
            EXPECT_EQ(r.status, 1) << name << " " << in.file;
            EXPECT_EQ(r.err, name + ": " + in.file + ": " + in.reason + "\n");
        }
    }
    EXPECT_FALSE(dir.exists("out.mid"));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MELODINE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MELODINE_TEST_ASAN 1
#endif

// AddressSanitizer's operator new reports a failed allocation and aborts
// whatever its options say: there is no std::bad_alloc to turn into a
// message in that build, so this test is in the others only.
#ifndef MELODINE_TEST_ASAN
// Memory that runs out is a message and exit 1, not an abort: a file of
// 3 GB (sparse) under a limit of 1 GB of address space.
TEST_F(ToolFiles, MemoryThatRunsOutIsAMessage) {
    {
        std::FILE* f = std::fopen(dir.file("big.ork").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        fs::resize_file(dir.file("big.ork"), 3000000000u);
    }
    for (const std::string& tool : {kOrkdump, kOrk2mid, kOrkplay}) {
        const std::string name = fs::path(tool).filename();
        const std::string extra = tool == kOrk2mid ? " out.mid" : "";
        const RunResult r = run_binary(
            "/bin/sh", {"-c", "ulimit -v 1000000; exec \"" + tool + "\" big.ork" + extra}, dir.path());
        EXPECT_EQ(r.status, 1) << name << ": " << r.err;
        EXPECT_EQ(r.err, name + ": big.ork: out of memory\n");
    }
}
#endif

// The listing of a long module is written as it goes: its peak memory is
// far below the size of its listing (2,000,000 events; the JSON is about
// 250 MB, held whole it took several times that).
TEST_F(ToolFiles, ListingOfALongModuleIsStreamed) {
    std::string music;
    for (int i = 0; i < 1000000; ++i) music += std::string("\x00\x90\x3C\x40\x01\x90\x3C\x00", 8);
    dir.write("long.ork", module_bytes("", music + kEndOfTrack));
    for (const char* mode : {"--events-only", "--json"}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
            // The sanitizer's quarantine of freed memory would count too.
            exec_in(dir.path(), kOrkdump, {mode, "long.ork"}, {{"ASAN_OPTIONS", "quarantine_size_mb=0"}});
        }
        int status = 0;
        rusage usage{};
        ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
        EXPECT_EQ(shell_status(status), 0) << mode;
        EXPECT_LT(usage.ru_maxrss, 150L * 1024) << mode << ": peak KiB";
    }
}

// Texts of a module reach the terminal with their control bytes escaped:
// this title would set the window's title.
TEST_F(ToolFiles, OrkplayEscapesTheTexts) {
    dir.write("title.ork", module_bytes("\x1B]0;owned\x07 a\\b \xE9", kEndOfTrack));
    const RunResult r = run(kOrkplay, {"-o", "out.wav", "title.ork"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Title:    \\x1B]0;owned\\x07 a\\\\b \\xE9\n");
}

// A render longer than --max-seconds (a day by default) is refused before
// anything is written, with the length in the message.
TEST_F(ToolFiles, OrkplayRefusesAbsurdRenders) {
    // One pause of 0x0FFFFFFF ticks at 96 a second (divisor 12428 of the
    // 1,193,180 Hz timer): 268435455 * 12428 / 1193180 = 2795987.06 s.
    dir.write("pause.ork", module_bytes("", std::string("\xFF\xFF\xFF\x7F\xFF\x2F\x00", 7)));
    // Four quarters of 48 ticks: 192 ticks, 192 * 12428 / 1193180 = 2.0 s.
    dir.write("short.ork",
              module_bytes("", std::string("\x00\x90\x3C\x40\x81\x40\x90\x3C\x00", 9) + kEndOfTrack));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-o", "out.wav", "pause.ork"},
         1,
         "orkplay: pause.ork: plays for 2795987.1 s (776:39:47), longer than the 86400 s a render may take "
         "(--max-seconds raises it)\n"},
        {{"-o", "out.wav", "--max-seconds", "1.5", "short.ork"},
         1,
         "orkplay: short.ork: plays for 2.0 s (0:00:02), longer than the 1.5 s a render may take "
         "(--max-seconds raises it)\n"},
        {{"-o", "out.wav", "--max-seconds", "3", "short.ork"}, 0, ""},
    };
    for (const auto& c : cases) {
        const RunResult r = run(kOrkplay, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.exists("out.wav"), c.status == 0);
    }
    const RunResult bad = run(kOrkplay, {"--max-seconds", "0", "-o", "out.wav", "short.ork"});
    EXPECT_EQ(bad.status, 2);
}

}  // namespace
}  // namespace melodine::testing
