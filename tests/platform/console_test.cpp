// Reads and writes on a descriptor when the other end is gone: the
// language server's transport ends on these instead of dying or spinning.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "platform/console.h"

namespace melodine {
namespace {

TEST(Console, AWriteToAReaderThatWentAwayFailsInsteadOfEndingTheProcess) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ignore_broken_pipe();
    EXPECT_FALSE(write_all(fds[1], "Content-Length: 2\r\n\r\n{}", 23));
    ::close(fds[1]);
    EXPECT_FALSE(write_all(fds[1], "x", 1));  // no longer open
    EXPECT_TRUE(write_all(fds[1], "", 0));    // nothing to write is no failure
}

TEST(Console, AReadTakesWhatIsThereThenSeesTheEnd) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    ::close(fds[1]);
    char buffer[8] = {};
    EXPECT_EQ(read_some(fds[0], buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(read_some(fds[0], buffer, sizeof buffer), 0u);  // the writer is gone
    ::close(fds[0]);
    EXPECT_EQ(read_some(fds[0], buffer, sizeof buffer), 0u);  // no longer open
}

}  // namespace
}  // namespace melodine
