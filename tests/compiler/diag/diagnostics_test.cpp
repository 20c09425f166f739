/*
 * Reports warnings and errors into a test job and compares the whole collected output at once, so
 * that wording, spacing and order are all held fixed. The job's report keeps the file name and
 * error flag between calls, and the voice passed with a place supplies the bar. A second test
 * reads the raw message texts, before anything is filled in.
 */
#include <gtest/gtest.h>

#include "compiler/diag/diagnostics.h"
#include "support/test_job.h"

namespace melodine::testing {
namespace {

TEST(Diagnostics, HeadsTextsAndBar) {
    TestJob t;
    t.job.report.file_name = "SONG.FTM";
    report_warning(t.job.report, at_line(40), kWarnLineTooLong);
    report_warning(t.job.report, at_line(0), kWarnInvalidTempo);
    // Warnings leave the flag alone; the first error sets it.
    EXPECT_EQ(t.job.report.error_flag, 0);
    report_error(t.job.report, at_line(0), kErrNoDriver);
    EXPECT_EQ(t.job.report.error_flag, 1);
    report_error(t.job.report, at_line(0), kErrWriteFile, "SONG.ORK");
    report_error(t.job.report, at_line(3), kErrInvalidVoice, "X");
    // The bar is read from the voice when a message is reported, so it must be set before the
    // calls below.
    t.job.music.voices[0].bar_number = 3;
    const VoiceState* v = t.job.music.voices.data();
    report_error(t.job.report, Where{12, v}, kErrUnknownCharacter, 'K');
    report_warning(t.job.report, Where{5, v}, kWarnInvalidSide, "Q");
    report_warning(t.job.report, Where{2, v}, kWarnUnknownCommand, "TEMPO100");
    report_error(t.job.report, Where{0, v}, kErrNoFreeChannel, 16);
    EXPECT_EQ(t.output(),
              "SONG.FTM(40) : warning 6100: line too long.\n"
              "SONG.FTM : warning 6103: invalid tempo.\n"
              "SONG.FTM: error 6119: ORKPLAY not installed.\n"
              "SONG.FTM: error 6102: SONG.ORK : write file failed.\n"
              "SONG.FTM(3): error 6108: viuce X : invalid.\n"
              "SONG.FTM(12): error 6110: 'K' : unknown character (bar 3).\n"
              "SONG.FTM(5) : warning 6114: Q : invalid side (bar 3).\n"
              "SONG.FTM(2) : warning 6101: \".TEMPO100\" : unknown (bar 3).\n"
              "SONG.FTM: error 6109: voice 16 : no free channel (bar 3).\n");
}

TEST(Diagnostics, TablesHoldEveryText) {
    EXPECT_STREQ(error_text(kErrTooManyInstruments), "%s : too many instrument");
    EXPECT_STREQ(error_text(kErrInvalidMode), "%s : invalid mode");
    EXPECT_STREQ(warning_text(kWarnInvalidMaxInstrument), "%s : invalid maximum instrument");
    EXPECT_STREQ(warning_text(kWarnTieNotAfterNote), "tie not following a note char");
}

}  // namespace
}  // namespace melodine::testing
