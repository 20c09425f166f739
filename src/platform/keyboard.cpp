/*
 * Turns the bytes a terminal sends into 16-bit key codes. next_byte serves pushed-back bytes
 * before it polls the descriptor, decode gathers the bytes of one key, and key_peek parks the
 * result in waiting_ until key_read takes it. Code 0 means no key throughout, so decode gives a
 * nonzero code for whatever byte it is handed.
 */
#include "platform/keyboard.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace melodine {
namespace {

constexpr int kEscapeWaitMs = 50;  // a lone ESC is a key of its own after this

// Only the final byte counts: ESC [ 5 ~ ends in 0x7E and gives 0xE07E.
uint16_t csi_key(int final) {
    switch (final) {
        case 'A': return 0x4800;  // up
        case 'B': return 0x5000;  // down
        case 'C': return 0x4D00;  // right
        case 'D': return 0x4B00;  // left
        default: return static_cast<uint16_t>(0xE000 | final);
    }
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {}

TerminalKeyboard::~TerminalKeyboard() {
    if (usable_) leave_raw_mode();
}

bool TerminalKeyboard::usable() {
    // Raw mode is tried once, at the first use; next_byte may later clear usable_ for good.
    if (!checked_) {
        checked_ = true;
        usable_ = enter_raw_mode(fd_);
    }
    return usable_;
}

int TerminalKeyboard::wait_fd() { return usable() ? fd_ : -1; }

int TerminalKeyboard::next_byte(int timeout_ms) {
    if (!pushed_back_.empty()) {
        const int b = pushed_back_.front();
        pushed_back_.pop_front();
        return b;
    }
    struct pollfd p {
        fd_, POLLIN, 0
    };
    for (;;) {
        const int r = ::poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & POLLIN) == 0) {
            // A timeout leaves revents at zero, so the keyboard stays usable; a hangup with bytes
            // still to read goes on to the read below.
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) usable_ = false;
            return -1;
        }
        unsigned char c = 0;
        const ssize_t n = ::read(fd_, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        usable_ = false;  // end of input is for good
        return -1;
    }
}

uint16_t TerminalKeyboard::decode(int first) {
    if (first == 0x1B) {
        const int second = next_byte(kEscapeWaitMs);
        if (second < 0) return 0x011B;  // lone ESC
        if (second == '[') {
            for (;;) {
                const int b = next_byte(kEscapeWaitMs);
                // A sequence that breaks off gives 0xE05B.
                if (b < 0) return 0xE000 | '[';
                if (b >= 0x40 && b <= 0x7E) return csi_key(b);
            }
        }
        if (second == 'O') {
            const int b = next_byte(kEscapeWaitMs);
            return static_cast<uint16_t>(0xE100 | (b < 0 ? 'O' : b));
        }
        pushed_back_.push_back(static_cast<uint8_t>(second));  // ESC then a key
        return 0x011B;
    }
    if (first >= 0xC0 && first <= 0xF7) {
        // The first byte tells how many follow, and it alone makes the code: 0xC3 0xA9 takes one
        // more byte and gives 0xE2C3.
        const int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
        for (int i = 0; i < more; ++i) {
            const int b = next_byte(kEscapeWaitMs);
            if (b < 0) break;
            if ((b & 0xC0) != 0x80) {  // broken character: keep the next key whole
                pushed_back_.push_back(static_cast<uint8_t>(b));
                break;
            }
        }
        return static_cast<uint16_t>(0xE200 | first);
    }
    if (first == 0) return 0x0300;  // Ctrl-@
    return static_cast<uint16_t>(first);
}

// The first byte is not waited for, but an ESC may hold the call for kEscapeWaitMs while decode
// looks for the rest.
uint16_t TerminalKeyboard::key_peek() {
    if (waiting_ != 0) return waiting_;
    if (!usable()) return 0;
    const int first = next_byte(0);
    if (first < 0) return 0;
    waiting_ = decode(first);
    return waiting_;
}

uint16_t TerminalKeyboard::key_read() {
    for (;;) {
        if (const uint16_t key = key_peek()) {
            waiting_ = 0;
            return key;
        }
        if (!usable()) return 0;  // no terminal: nothing will ever come
        const int first = next_byte(-1);
        // Put back at the front, so that the next round's key_peek decodes it as the start of a
        // key.
        if (first >= 0) pushed_back_.push_front(static_cast<uint8_t>(first));
    }
}

uint16_t ScriptedKeyboard::key_read() {
    ++reads;
    if (keys.empty()) return 0;
    const uint16_t key = keys.front();
    keys.pop_front();
    return key;
}

}  // namespace melodine
