// The keyboard through a pseudo-terminal: keys of several bytes count once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace melodine {
namespace {

class PtyKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        // The test process must own the terminal for raw mode to apply; it
        // then hears the hang-up when the terminal closes.
        ::signal(SIGHUP, SIG_IGN);
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
    }
    void TearDown() override {
        ::close(master_);
        ::close(slave_);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int master_ = -1, slave_ = -1;
};

TEST_F(PtyKeyboard, EachKeyIsOneCode) {
    TerminalKeyboard keys(slave_);
    EXPECT_EQ(keys.key_peek(), 0);
    type(
        "a\x1b[A\x1b[5~\x1bOP\xc3\xa9"
        "b");
    EXPECT_EQ(keys.key_read(), 'a');
    EXPECT_EQ(keys.key_read(), 0x4800);        // up
    EXPECT_EQ(keys.key_read(), 0xE000 | '~');  // Page Up
    EXPECT_EQ(keys.key_read(), 0xE100 | 'P');  // F1
    EXPECT_EQ(keys.key_read(), 0xE2C3);        // one UTF-8 character
    EXPECT_EQ(keys.key_peek(), 'b');
    EXPECT_EQ(keys.key_peek(), 'b');  // it stays waiting
    EXPECT_EQ(keys.key_read(), 'b');
    EXPECT_EQ(keys.key_peek(), 0);
}

TEST_F(PtyKeyboard, LoneEscapeAndBrokenUtf8KeepTheNextKey) {
    TerminalKeyboard keys(slave_);
    EXPECT_EQ(keys.key_peek(), 0);
    type("\x1b");
    EXPECT_EQ(keys.key_read(), 0x011B);
    type("\xe2\x1b[B");
    EXPECT_EQ(keys.key_read(), 0xE2E2);
    EXPECT_EQ(keys.key_read(), 0x5000);  // down, not swallowed
}

TEST_F(PtyKeyboard, RawModeWithoutEchoAndRestoredAfter) {
    struct termios before {};
    ::tcgetattr(slave_, &before);
    {
        TerminalKeyboard keys(slave_);
        keys.key_peek();
        struct termios raw {};
        ::tcgetattr(slave_, &raw);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_NE(raw.c_lflag & ISIG, 0u);
    }
    struct termios after {};
    ::tcgetattr(slave_, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(Keyboard, NoTerminalMeansNoKeyEver) {
    const int fd = ::open("/dev/null", O_RDONLY);
    TerminalKeyboard keys(fd);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(keys.key_peek(), 0);
    EXPECT_EQ(keys.key_read(), 0);  // returns at once: nothing will ever come
    ::close(fd);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(::write(p[1], "x", 1), 1);
    TerminalKeyboard piped(p[0]);
    EXPECT_EQ(piped.key_peek(), 0);
    ::close(p[0]);
    ::close(p[1]);
}

}  // namespace
}  // namespace melodine
