// The keyboard: is a key waiting, and read one. Key codes are 16 bits, the
// scan code in the high byte and the character in the low byte; a key that
// sends several bytes (arrows, function keys, a UTF-8 character) is one key.
#pragma once

#include <cstdint>
#include <deque>

namespace melodine {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // 0 when no key is waiting, else the waiting key's code (it stays waiting).
    virtual uint16_t key_peek() = 0;
    // Waits for a key, takes it and returns its code.
    virtual uint16_t key_read() = 0;
};

// Reads a terminal in non-canonical mode without echo (signals still work).
// When the descriptor is not a terminal, or the program runs in the
// background, no key is ever waiting and the terminal is left alone.
class TerminalKeyboard : public Keyboard {
public:
    explicit TerminalKeyboard(int fd = 0);
    ~TerminalKeyboard() override;
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    uint16_t key_peek() override;
    uint16_t key_read() override;
    // The descriptor a key makes readable, for a wait beside others; -1
    // when no key can come.
    int wait_fd();

private:
    bool usable();
    // Reads one byte, waiting at most timeout_ms (-1: forever); -1 if none.
    int next_byte(int timeout_ms);
    uint16_t decode(int first);

    int fd_;
    bool checked_ = false;
    bool usable_ = false;
    std::deque<uint8_t> pushed_back_;
    uint16_t waiting_ = 0;
};

// Keys given in advance, for tests.
class ScriptedKeyboard : public Keyboard {
public:
    std::deque<uint16_t> keys;
    int reads = 0;
    uint16_t key_peek() override { return keys.empty() ? 0 : keys.front(); }
    uint16_t key_read() override;
};

}  // namespace melodine
