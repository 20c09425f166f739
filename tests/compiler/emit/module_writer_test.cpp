// The module file: its header, texts, and what happens when writing fails.
#include <gtest/gtest.h>

#include "support/compile.h"
#include "support/faulty_files.h"

namespace melodine::testing {
namespace {

// Low byte first. There is no bounds check, so at + 1 must lie within the module.
uint16_t word(const std::vector<uint8_t>& m, std::size_t at) {
    return static_cast<uint16_t>(m[at] | m[at + 1] << 8);
}

// A score whose music stream passes 65,535 bytes: 2,880 bars of four notes
// (24 bytes a bar).
std::string spilling_score() {
    std::string score;
    for (int line = 0; line < 160; ++line) {
        score += "M1|";
        // 160 lines of 18 bars make the 2,880 bars. At 24 bytes each that is 69,120 bytes: one
        // full load of 65,535 goes to the spill file and the rest stays in the buffer.
        for (int bar = 0; bar < 18; ++bar) score += "1 2 3 4|";
        score += "\n";
    }
    return score;
}

TEST(ModuleHeader, WithoutDotCommands) {
    Compilation c;
    ASSERT_EQ(c.run("M1|1 2 3 4|\nM2|1 2 3 4|\nM5|1 2 3 4|\n"), 0);
    const auto m = c.module();
    ASSERT_GE(m.size(), 40u);
    const std::vector<uint8_t> header(m.begin(), m.begin() + 40);
    // The words at 6 and 14 to 18 are 0 because there are no instruments and no texts; the music
    // starts at 40. M1, M2 and M5 give three ones in a row from byte 20, so those bytes do not go
    // by voice number.
    EXPECT_EQ(header, bytes({'O', 'R', 'K', 'A', 1, 1, 0, 0, 40, 0, 48, 0, 96, 0, 0, 0, 0, 0, 0,   0,
                             1,   1,   1,   0,   0, 0, 0, 0, 0,  0, 0,  0, 0,  0, 0, 0, 0, 0, 120, 0}));
}

TEST(ModuleHeader, TextsAndTiming) {
    struct Case {
        std::string score;
        uint16_t tpq, tps, tempo, title, composer, remark, music;
        std::string texts;
    };
    // Ticks per quarter are ticks a second x 60 / tempo, rounded down: 128 x 60 / 45 = 170, and 20
    // x 60 / 240 = 5, in whichever order the two commands come. Text offsets count from the start
    // of the module and 0 means none. A second title is added behind the first, so "BC" is at 40 +
    // 2 = 42. The strings are given with a length because they hold zero bytes.
    const Case cases[] = {
        {".TITLE Song\n", 48, 96, 120, 40, 0, 0, 45, std::string("Song\0", 5)},
        {".TITLE A\n.TITLE BC\n", 48, 96, 120, 42, 0, 0, 45, std::string("A\0BC\0", 5)},
        {".COMPOSER  Me\n.REMARK x y\n", 48, 96, 120, 0, 40, 43, 47, std::string("Me\0x y\0", 7)},
        {".TEMPO 45\n.TICK 128\n", 170, 128, 45, 0, 0, 0, 40, ""},
        {".TICK 20\n.TEMPO 240\n", 5, 20, 240, 0, 0, 0, 40, ""},
    };
    for (const Case& k : cases) {
        Compilation c;
        ASSERT_EQ(c.run(k.score), 0) << k.score;
        const auto m = c.module();
        EXPECT_EQ(word(m, 10), k.tpq) << k.score;
        EXPECT_EQ(word(m, 12), k.tps) << k.score;
        EXPECT_EQ(word(m, 38), k.tempo) << k.score;
        EXPECT_EQ(word(m, 14), k.title) << k.score;
        EXPECT_EQ(word(m, 16), k.composer) << k.score;
        EXPECT_EQ(word(m, 18), k.remark) << k.score;
        EXPECT_EQ(word(m, 8), k.music) << k.score;
        // The texts fill everything between the header and the music.
        EXPECT_EQ(std::string(m.begin() + 40, m.begin() + k.music), k.texts) << k.score;
        EXPECT_EQ(std::vector<uint8_t>(m.begin() + k.music, m.end()), with_end({})) << k.score;
    }
}

TEST(ModuleHeader, FullTextAreaDropsOnlyTextsNoLongerNamed) {
    std::string score = ".COMPOSER Keep\n";
    // Each title takes 99 letters and a closing zero, 100 bytes in all.
    for (int i = 0; i < 30; ++i) score += ".TITLE " + std::string(99, static_cast<char>('a' + i % 26)) + "\n";
    score += ".REMARK last\n";
    Compilation c;
    ASSERT_EQ(c.run(score), 0);
    const auto m = c.module();
    // 5 + 25 × 100 bytes fill the area up to 2,505; the 26th title makes
    // room by dropping titles 1 to 25, the composer stays first.
    const std::string last_title(99, static_cast<char>('a' + 29 % 26));
    const std::string texts(m.begin() + 40, m.begin() + word(m, 8));
    EXPECT_EQ(word(m, 16), 40);
    EXPECT_EQ(texts.substr(0, 5), std::string("Keep\0", 5));
    // Offsets in the header count from the module's start; the 40 bytes of header are taken off to
    // index the texts.
    EXPECT_EQ(texts.substr(word(m, 14) - 40, 99), last_title);
    EXPECT_EQ(texts.substr(word(m, 18) - 40), std::string("last\0", 5));
    // Without the dropping, the texts would come to 5 + 30 x 100 + 5 = 3,010 bytes.
    EXPECT_LE(texts.size(), 2532u);
}

class WriteFailures : public ::testing::Test {
protected:
    // c owns the file service, and files only points at it so that a test can set faults later.
    // Members are initialized in the order they are declared, so files must stay declared before
    // c, whose initializer uses it.
    WriteFailures() : files(new FaultyFiles), c(std::unique_ptr<FileService>(files)) {
        c.dir.write("song.ork", "OLD");
    }
    // A failed run must leave the earlier module untouched and no working file beside it.
    void expect_old_module_only() {
        EXPECT_EQ(c.dir.entries(), (std::vector<std::string>{"song.ftm", "song.ork"}));
        EXPECT_EQ(c.module(), bytes({'O', 'L', 'D'}));
    }
    FaultyFiles* files;
    Compilation c;
};

TEST_F(WriteFailures, FullDiskWhileWritingTheModule) {
    files->module_write = FaultyFiles::Fault::full;
    EXPECT_EQ(c.run("M1|1 2 3 4|\n"), 1);
    EXPECT_EQ(c.output(),
              "SONG.FTM: error 6118: SONG.ORK : disk full while writing.\nError found! SONG.ORK deleted\n");
    // The message speaks of SONG.ORK as deleted, but the module that was there before the run is
    // kept.
    expect_old_module_only();
}

TEST_F(WriteFailures, WriteErrorOnTheModule) {
    files->module_write = FaultyFiles::Fault::error;
    EXPECT_EQ(c.run("M1|1 2 3 4|\n"), 1);
    EXPECT_EQ(c.output(),
              "SONG.FTM: error 6102: SONG.ORK : write file failed.\nError found! SONG.ORK deleted\n");
    expect_old_module_only();
}

TEST_F(WriteFailures, ModuleThatCannotBeCreatedOrPutInPlace) {
    files->fail_rename = true;
    EXPECT_EQ(c.run("M1|1 2 3 4|\n"), 1);
    // When the module cannot be put in place the closing line is the ordinary one, yet the exit
    // status is still 1.
    EXPECT_EQ(c.output(), "SONG.FTM: error 6103: SONG.ORK : create file failed.\n  [job completed]\n");
    expect_old_module_only();
    // Cleared before the copy below, which takes over the flags as they are now, so that only
    // fail_beside acts in the second run.
    files->fail_rename = false;
    files->fail_beside = true;
    Compilation again(std::make_unique<FaultyFiles>(*files));
    EXPECT_EQ(again.run("M1|1 2 3 4|\n"), 1);
    EXPECT_EQ(again.output(), "SONG.FTM: error 6103: SONG.ORK : create file failed.\n  [job completed]\n");
}

TEST_F(WriteFailures, SpillFileFailures) {
    struct Case {
        void (*arm)(FaultyFiles&);
        std::string messages;
    };
    // The first three faults strike while music is being spilled and end with the ordinary closing
    // line; the last two strike when it is read back and end with the deletion line. Those two
    // also need fail_link: otherwise the spill file could become the module itself and would not
    // be opened again.
    const Case cases[] = {
        {[](FaultyFiles& f) { f.fail_private = true; },
         "SONG.FTM: error 6103: %%ORK%% : create file failed.\n  [job completed]\n"},
        {[](FaultyFiles& f) { f.spill_write = FaultyFiles::Fault::full; },
         "SONG.FTM: error 6118: %%ORK%% : disk full while writing.\n  [job completed]\n"},
        {[](FaultyFiles& f) { f.spill_write = FaultyFiles::Fault::error; },
         "SONG.FTM: error 6102: %%ORK%% : write file failed.\n  [job completed]\n"},
        {[](FaultyFiles& f) {
             f.fail_link = true;
             f.fail_reopen = true;
         },
         "SONG.FTM: error 6100: %%ORK%% : open file failed.\nError found! SONG.ORK deleted\n"},
        // A read-back that comes back short keeps no module.
        {[](FaultyFiles& f) {
             f.fail_link = true;
             f.empty_reopen = true;
         },
         "SONG.FTM: error 6101: %%ORK%% : read file failed.\nError found! SONG.ORK deleted\n"},
    };
    for (const Case& k : cases) {
        auto* faulty = new FaultyFiles;
        // Armed before ownership passes to the Compilation, which is new for each case so that no
        // fault carries over.
        k.arm(*faulty);
        Compilation run(std::unique_ptr<FileService>{faulty});
        run.dir.write("song.ork", "OLD");
        // A short score would fit in the buffer and not reach the spill file at all.
        EXPECT_EQ(run.run(spilling_score()), 1);
        EXPECT_EQ(run.output(), k.messages);
        EXPECT_EQ(run.dir.entries(), (std::vector<std::string>{"song.ftm", "song.ork"}));
        EXPECT_EQ(run.module(), bytes({'O', 'L', 'D'}));
    }
}

TEST(ModuleFile, SpilledMusicIsCopiedWhole) {
    Compilation c;
    ASSERT_EQ(c.run(spilling_score(), {"/M1"}), 0);
    EXPECT_NE(c.output().find("Temporary file %%ORK%% created\n"), std::string::npos);
    const auto music = c.music();
    // First bar: 00 90 3C 40, then per note change 30 <off> 00 <on>; 24 bytes a bar.
    ASSERT_EQ(music.size(), 4u + 2880u * 24u - 3u + 4u);
    EXPECT_EQ(std::vector<uint8_t>(music.end() - 4, music.end()), bytes({0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(c.dir.entries(), (std::vector<std::string>{"song.ftm", "song.ork"}));
}

// The spill file becomes the module when what comes before the music has
// kept its size since the first spill; otherwise the music is copied. Both
// ways give the same module, and leave no other file.
TEST(ModuleFile, SpilledMusicTheSameInPlaceOrCopied) {
    Compilation in_place;
    ASSERT_EQ(in_place.run(spilling_score()), 0);
    auto* unlinkable = new FaultyFiles;
    // With no link to be had the spilled music must be copied into a new file.
    unlinkable->fail_link = true;
    Compilation copied(std::unique_ptr<FileService>{unlinkable});
    ASSERT_EQ(copied.run(spilling_score()), 0);
    EXPECT_EQ(in_place.music().size(), 4u + 2880u * 24u - 3u + 4u);
    EXPECT_EQ(in_place.module(), copied.module());
    // No texts and no instruments, so the part before the music is 40 bytes at the first spill and
    // at the end, as the in-place way requires.
    EXPECT_EQ(word(in_place.module(), 8), 40);
    for (const Compilation* c : {&in_place, &copied})
        EXPECT_EQ(c->dir.entries(), (std::vector<std::string>{"song.ftm", "song.ork"}));
}

// No module larger than the tools read is kept: at the limit it is
// written, one byte over it fails as a write does and the older module
// stays. "M1|1 2 3 4|" gives 40 + 29 bytes (see ModuleHeader above); the
// spilling score 40 + 69,125, whether the spill file becomes the module or
// its music is copied.
TEST(ModuleFile, NoModuleLargerThanTheLimitIsKept) {
    const std::string refused =
        "SONG.FTM: error 6102: SONG.ORK : write file failed.\nError found! SONG.ORK deleted\n";
    struct Case {
        std::string score;
        uint64_t limit;
        bool copied;
        bool kept;
    };
    const Case cases[] = {
        {"M1|1 2 3 4|\n", 69, false, true},     {"M1|1 2 3 4|\n", 68, false, false},
        {spilling_score(), 69165, false, true}, {spilling_score(), 69164, false, false},
        {spilling_score(), 69165, true, true},  {spilling_score(), 69164, true, false},
    };
    for (const Case& k : cases) {
        auto* files = new FaultyFiles;
        files->fail_link = k.copied;
        Compilation c(std::unique_ptr<FileService>{files});
        c.dir.write("song.ork", "OLD");
        c.session.module_limit = k.limit;
        EXPECT_EQ(c.run(k.score), k.kept ? 0 : 1) << k.limit;
        EXPECT_EQ(c.output(), k.kept ? "  [job completed]\n" : refused) << k.limit;
        EXPECT_EQ(c.dir.entries(), (std::vector<std::string>{"song.ftm", "song.ork"})) << k.limit;
        EXPECT_EQ(c.module().size(), k.kept ? k.limit : 3u) << k.limit;
    }
}

TEST(ModuleFile, InstrumentAddedAfterTheFirstSpill) {
    // The register set of an instrument file follows 36 bytes passed over.
    std::string tmb(52, '\0');
    for (int i = 0; i < 16; ++i) tmb[36 + i] = static_cast<char>(0x20 + i);
    Compilation c;
    c.dir.write("piano.tmb", tmb);
    // The instrument comes after all the spilling bars, so the spill file was begun with the music
    // at 40. The register set moves it to 40 + 16 = 56, and the spill file can no longer serve as
    // the module.
    std::string score = ".TMBPATH " + c.dir.path() + "\n" + spilling_score() + "M1|[INS=PIANO]1|\n";
    ASSERT_EQ(c.run(score), 0);
    const auto m = c.module();
    EXPECT_EQ(word(m, 6), 40);  // the register set right after the header
    EXPECT_EQ(word(m, 8), 56);  // then the music
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 40, m.begin() + 56),
              bytes({0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E,
                     0x2F}));
    const auto music = c.music();
    // The first bar starts the music. It ends with the last bar's last note
    // ending, the program change, the new line's note and its end a quarter
    // later (48 ticks at 96 a second and tempo 120), and the end of track.
    ASSERT_EQ(music.size(), 4u + 2880u * 24u - 3u + 10u + 4u);
    EXPECT_EQ(std::vector<uint8_t>(music.begin(), music.begin() + 4), bytes({0x00, 0x90, 0x3C, 0x40}));
    // 17 bytes: note-off 3, program change 3, note-on 4, note-off 3, end of track 4. The first
    // 0x30 is the 48 ticks of the last bar's final note, 0x41.
    EXPECT_EQ(std::vector<uint8_t>(music.end() - 17, music.end()),
              bytes({0x30, 0x41, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x40, 0x30, 0x3C, 0x00, 0x00, 0xFF,
                     0x2F, 0x00}));
    EXPECT_EQ(c.dir.entries(), (std::vector<std::string>{"piano.tmb", "song.ftm", "song.ork"}));
}

}  // namespace
}  // namespace melodine::testing
