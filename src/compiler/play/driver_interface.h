// The FM music driver as the player sees it: a status byte it writes,
// instruments, a clock divisor of the 1,193,180 Hz timer, a music block it
// plays in the background.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace melodine {

class FmDriver {
public:
    virtual ~FmDriver() = default;
    // Returns the status address held before.
    virtual std::atomic<uint8_t>* set_status_address(std::atomic<uint8_t>* status) = 0;
    virtual void set_instruments(const uint8_t* register_sets, uint16_t count) = 0;
    virtual void set_driver_clock(uint16_t divisor) = 0;
    // Returns at once; the music plays in the background.
    virtual void play_music(const uint8_t* music, std::size_t size) = 0;
    virtual void stop_music() = 0;
    virtual void reset_driver() = 0;
    // Hands back the status address saved at detection.
    virtual void restore_status_address(std::atomic<uint8_t>* saved) = 0;

    // For the status line: whether the music is heard as it is played, and
    // how much of it has been heard.
    virtual bool realtime() const { return false; }
    virtual double seconds_played() const { return 0; }
};

// Finds the driver; none when it is not installed.
using DriverDetector = std::function<std::unique_ptr<FmDriver>()>;

// Finds the driver through `detector` and hands it the interface status
// byte `status`, keeping the address it held before in `saved`. None when
// no driver is installed.
std::unique_ptr<FmDriver> detect_driver(const DriverDetector& detector, std::atomic<uint8_t>& status,
                                        std::atomic<uint8_t>*& saved);

}  // namespace melodine
