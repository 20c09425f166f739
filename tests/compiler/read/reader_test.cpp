// Reading the score file: the text stream, the 159-character reads, line
// numbers, normalisation and what reaches the line store.
#include <gtest/gtest.h>

#include "compiler/read/reader.h"
#include "support/temp_dir.h"
#include "support/test_job.h"

namespace melodine::testing {
namespace {

// Feeds score files to the reader and compares what ends up in the line store, along with the
// messages printed. A test's text is written to a temporary directory, read into a job, and
// flattened into a list of line number, voice index and text in file order. The fixture's job
// keeps its lines and output, so a test reads one score with it, and the test that loops over
// several makes a new job each time. Line normalisation is also tested directly, without a file.
struct Stored {
    int line;
    int voice;
    std::string text;
    friend bool operator==(const Stored&, const Stored&) = default;
};

std::ostream& operator<<(std::ostream& os, const Stored& s) {
    // GoogleTest prints values with this operator when a comparison fails; it is found because it
    // shares Stored's namespace.
    return os << "{" << s.line << ", " << s.voice << ", \"" << s.text << "\"}";
}

// Reads the job's score as a compile does: its lines, its names, its voices.
bool read_score(Job& job) {
    // The four arguments select the compiler's own read_score, not this overload. An incomplete
    // read still hands over the lines stored so far.
    ScoreLines score = read_score(job.files, job.memory, job.report, job.score_name);
    job.score_name = score.name;
    job.lines = std::move(score.lines);
    // This has to follow the move, since the voices are pointed at lines in the job's own store.
    start_voices(job.music.voices, job.lines);
    return score.complete;
}

std::vector<Stored> stored(const Job& job) {
    std::vector<Stored> lines;
    for (LinePos r = job.lines.first_record(); !r.is_null(); r = job.lines.next_record(r))
        lines.push_back(
            {static_cast<int>(job.lines.line_number(r)), LineStore::voice_index(r), job.lines.text(r)});
    return lines;
}

class ReaderTest : public ::testing::Test {
protected:
    // Reads `content` as SONG.FTM at message level 0.
    std::vector<Stored> read(const std::string& content) {
        dir.write("song.ftm", content);
        // The name has no extension; the reader supplies it. Level 0 keeps progress lines out of
        // the output, so tests can compare it whole.
        t.job.score_name = "song";
        t.job.report.message_level = 0;
        reset_voices(t.job.music.voices);
        ok = read_score(t.job);
        return stored(t.job);
    }
    TempDir dir;
    TestJob t;
    bool ok = false;
};

TEST(Normalise, Examples) {
    // Colons become bars in voice lines but stay in '.' lines and inside brackets, and an unclosed
    // '[' protects the rest of the line. For example, "m2 : 1 2  3 - ; first phrase" loses its
    // comment and doubled space, then the colon turns into a bar and the spaces next to marks go:
    // "m2|1 2 3-". Letters keep their case here.
    const std::pair<std::string, std::string> cases[] = {
        {"m2 : 1 2  3 - ; first phrase", "m2|1 2 3-"},
        {".TITLE  Act 1: Dawn ; x", ".TITLE Act 1: Dawn"},
        {"M1|[VEL = 64] 1 # 2 ~ 3", "M1|[VEL=64] 1 #2 ~3"},
        {"X 1 : 2", "X 1|2"},
        {".TMBPATH C:\\SOUND", ".TMBPATH C:\\SOUND"},
        {"M1|[INS=C:PIANO] 1 : 2", "M1|[INS=C:PIANO] 1|2"},
        {"M1|[INS=C:PIANO 1 : 2", "M1|[INS=C:PIANO 1 : 2"},
        {"M1|1 T 2 . 3 / 4 ^ 5 = 6", "M1|1T 2. 3/ 4^ 5=6"},
        {"   ; only a comment", ""},
        {"M1|\t1\x01"
         "2",
         "M1|1 2"},
    };
    for (const auto& [in, out] : cases) {
        std::vector<char> text(in.begin(), in.end());
        text.push_back('\0');
        // Control characters are blanked before the call. The cast keeps bytes from 128 up from
        // counting as negative and being blanked too, and the final NUL is left alone.
        for (char& c : text)
            if (c != '\0' && static_cast<unsigned char>(c) < 32) c = ' ';
        normalise_line(text.data());
        EXPECT_EQ(std::string(text.data()), out) << in;
    }
}

TEST_F(ReaderTest, StoresLinesWithNumbersAndVoices) {
    const auto lines = read(".title my song\n\n   \n; comment\nm2 : 1 2  3 - ; x\r\nM1|c d\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines, (std::vector<Stored>{{1, -1, ".title my song"}, {5, 1, "1 2 3-"}, {6, 0, "C D"}}));
    EXPECT_EQ(t.output(), "");
}

TEST_F(ReaderTest, VoiceLinesAreTidiedAndUpperCased) {
    // Spaces are decided by the letters as written: a space before 't' stays.
    const std::string long_in = "1 2 3 4 5 6 7 1 # 2 t 3 |4 5 6 7 1 2 3 -";
    const std::string long_out = "1 2 3 4 5 6 7 1 #2 T 3|4 5 6 7 1 2 3-";
    const auto lines = read("M1| 1 2 |3\nm16|c d t\r\nM01|" + long_in + "\nM2|\nM3|1 ; 2\nM4|1:2\nM5|1\t2\n");
    // A header with no music, like "M2|", is stored with empty text, unlike a blank line. "M01" is
    // the same voice as "M1".
    EXPECT_EQ(lines, (std::vector<Stored>{{1, 0, "1 2|3"},
                                          {2, 15, "C D T"},
                                          {3, 0, long_out},
                                          {4, 1, ""},
                                          {5, 2, "1"},
                                          {6, 3, "1|2"},
                                          {7, 4, "1 2"}}));
    EXPECT_EQ(t.output(), "");
}

TEST_F(ReaderTest, VoiceHeaderWithoutItsBarAtTheEndOfALine) {
    // The last line has no line feed, so it is read into the line buffer,
    // where the line before left a '|' just after it.
    const auto lines = read(".AB|x\nM11");
    EXPECT_EQ(lines, (std::vector<Stored>{{1, -1, ".AB|x"}}));
    EXPECT_EQ(t.output(),
              "SONG.FTM(2) : warning 6100: line too long.\n"
              "SONG.FTM(2): error 6106: unknown score line.\n");
}

TEST_F(ReaderTest, VoiceLineThatFitsTheBlockOnlyOnceTidied) {
    // 163 records of 100 bytes from byte 2 end at byte 16302. The last line
    // has 72 characters of music, 71 once the space before '|' goes: its
    // record of 78 bytes ends at byte 16380, still in the first block.
    std::string ones;
    for (int i = 0; i < 46; ++i) ones += "1 ";
    ones += "1";
    std::string score;
    for (int i = 0; i < 163; ++i) score += "M1|" + ones + "\n";
    std::string last;
    for (int i = 0; i < 34; ++i) last += "1 ";
    last += "11";
    const auto lines = read(score + "M2|" + last + " |\n");
    ASSERT_EQ(lines.size(), 164u);
    EXPECT_EQ(lines.back(), (Stored{164, 1, last + "|"}));
    // Measured before tidying, the last record would take 79 bytes and end at 16381, which would
    // start a second block.
    EXPECT_EQ(t.job.lines.block_count(), 1u);
}

TEST_F(ReaderTest, LongLinesAreReadIn159CharacterPieces) {
    const std::string l158(158, 'x'), l159(159, 'y'), l400(400, 'z');
    const auto lines = read("." + l158.substr(1) + "\n." + l159.substr(1) + "\n." + l400.substr(1) + "\n");
    EXPECT_EQ(lines, (std::vector<Stored>{{1, -1, "." + l158.substr(1)},
                                          {2, -1, "." + l159.substr(1)},
                                          {4, -1, "." + l400.substr(1, 158)},
                                          {5, -1, l400.substr(159, 159)},
                                          {6, -1, l400.substr(318)}}));
    EXPECT_EQ(t.output(),
              "SONG.FTM(2) : warning 6100: line too long.\n"
              "SONG.FTM(4) : warning 6100: line too long.\n"
              "SONG.FTM(5) : warning 6100: line too long.\n");
}

TEST_F(ReaderTest, CrLfCountsAsOneCharacterOfTheLine) {
    // 1 + 157 characters and one line end make exactly 159. Counting CR and LF separately would
    // give 160 and a warning.
    const auto lines = read("." + std::string(157, 'a') + "\r\n.b\r\n");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], (Stored{2, -1, ".b"}));
    EXPECT_EQ(t.output(), "");
}

// 655 lines of 100 bytes fill the first 65,500 bytes of the file, so the
// next line decides what stands at the end of the first 64 KB read.
std::string hundred_byte_lines() {
    std::string text;
    for (int i = 0; i < 655; ++i) text += "." + std::string(98, 'x') + "\n";
    return text;
}

TEST_F(ReaderTest, CrLfAcrossTwoReadsIsOneLineFeed) {
    // The CR is byte 65,535, the last of the first read; its LF comes next.
    const auto lines = read(hundred_byte_lines() + "." + std::string(34, 'y') + "\r\nM1|1 2 3 4|\n");
    ASSERT_EQ(lines.size(), 657u);
    EXPECT_EQ(lines[655], (Stored{656, -1, "." + std::string(34, 'y')}));
    EXPECT_EQ(lines[656], (Stored{657, 0, "1 2 3 4|"}));
    EXPECT_EQ(t.output(), "");
}

TEST_F(ReaderTest, CtrlZAtTheStartOfTheSecondRead) {
    // 65,500 + 36 bytes fill the first read exactly, so the Ctrl-Z is the first byte of the
    // second. The M1 text after it must not appear.
    const auto lines = read(hundred_byte_lines() + "." + std::string(35, 'z') + "\x1aM1|1|\n");
    ASSERT_EQ(lines.size(), 656u);
    EXPECT_EQ(lines.back(), (Stored{656, -1, "." + std::string(35, 'z')}));
    EXPECT_EQ(t.output(), "SONG.FTM(656) : warning 6100: line too long.\n");
}

TEST_F(ReaderTest, LastLineWithoutLineFeedIsUsedWithAWarning) {
    const auto lines = read(".A\n.B");
    EXPECT_EQ(lines, (std::vector<Stored>{{1, -1, ".A"}, {2, -1, ".B"}}));
    // Warning 6100 is given for a line that comes without its line feed, however short it is.
    EXPECT_EQ(t.output(), "SONG.FTM(2) : warning 6100: line too long.\n");
}

TEST_F(ReaderTest, CtrlZEndsTheFileAndLoneCrIsABlank) {
    const auto lines = read(".A\rB\n.C\x1a\n.D\n");
    EXPECT_EQ(lines, (std::vector<Stored>{{1, -1, ".A B"}, {2, -1, ".C"}}));
}

TEST_F(ReaderTest, LineEndsAreFoundAtAnyPosition) {
    // A lone CR, then a Ctrl-Z, on either side of 16-byte boundaries.
    for (const int n : {1, 14, 15, 16, 17, 31, 32, 33, 47}) {
        TestJob fresh;
        const std::string a(static_cast<std::size_t>(n), 'a');
        const std::string d(static_cast<std::size_t>(n), 'd');
        std::string score = ".";
        // Counting from 0, the CR stands at byte n + 1 and the Ctrl-Z at byte 2n + 6: bytes 16 and
        // 36 for n = 15.
        score.append(a).append("\rb\n.c").append(d).append("\x1aM1|1|\n");
        dir.write("song.ftm", score);
        fresh.job.score_name = "song";
        fresh.job.report.message_level = 0;
        reset_voices(fresh.job.music.voices);
        EXPECT_TRUE(read_score(fresh.job));
        EXPECT_EQ(stored(fresh.job), (std::vector<Stored>{{1, -1, "." + a + " b"}, {2, -1, ".c" + d}})) << n;
        EXPECT_EQ(fresh.output(), "SONG.FTM(2) : warning 6100: line too long.\n") << n;
    }
}

TEST_F(ReaderTest, NulByteIsABlank) {
    // The length 7 is passed because the string would otherwise end at the NUL, and the literal is
    // split so that the 2 is not read as part of the octal escape.
    const auto lines =
        read(std::string("M1|1\0"
                         "2\n",
                         7));
    EXPECT_EQ(lines, (std::vector<Stored>{{1, 0, "1 2"}}));
}

TEST_F(ReaderTest, BadVoiceHeadersStopStoringButNotReading) {
    const auto lines = read("M1|1\nM17|2\nMODE\nM-1|3\nM2|4\n");
    EXPECT_FALSE(!ok);
    EXPECT_EQ(lines, (std::vector<Stored>{{1, 0, "1"}}));
    EXPECT_EQ(t.output(),
              "SONG.FTM(2): error 6105: voice header M17 : invalid.\n"
              "SONG.FTM(3): error 6106: unknown score line.\n"
              "SONG.FTM(4): error 6105: voice header M-1 : invalid.\n");
    EXPECT_EQ(t.job.music.voices[1].flags, 0);
}

TEST_F(ReaderTest, ProgressLinesAtLevelOne) {
    dir.write("song.ftm", ".A\n\n.B\n");
    // The extension is replaced, not kept: song.ftm is what gets read and reported.
    t.job.score_name = "song.txt";
    reset_voices(t.job.music.voices);
    EXPECT_TRUE(read_score(t.job));
    EXPECT_EQ(t.output(), "Composing SONG.FTM\n\nLine - 1\rLine - 2\rLine - 3\r\n");
    EXPECT_EQ(t.job.report.file_name, "SONG.FTM");
}

TEST_F(ReaderTest, FirstLineBlockMissing) {
    // Too little for even one line block, which takes 1024 units. No score file is written either,
    // so the memory error must come first, before the report has a file name; that is why the
    // message starts with a colon.
    t.job.memory.limit_units = 1000;
    t.job.score_name = "song";
    EXPECT_FALSE(read_score(t.job));
    EXPECT_EQ(t.output(), ": error 6104: memory allocation failed.\n");
}

TEST_F(ReaderTest, FurtherLineBlockMissing) {
    t.job.memory.limit_units = 1024;
    std::string score;
    for (int i = 0; i < 200; ++i) score += "." + std::string(100, 'a') + "\n";
    const auto lines = read(score);
    EXPECT_FALSE(ok);
    // Records of 7 + 101 bytes from byte 2: 151 end at or before byte 16380.
    EXPECT_EQ(lines.size(), 151u);
    EXPECT_EQ(t.output(), "SONG.FTM(152): error 6104: memory allocation failed.\n");
}

}  // namespace
}  // namespace melodine::testing
