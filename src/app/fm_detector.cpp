#include "app/fm_detector.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "player/driver.h"
#include "player/driver_select.h"

namespace melodine {
namespace {

// The software driver behind the interface the player calls.
class SoftwareFmDriver : public FmDriver {
public:
    explicit SoftwareFmDriver(std::unique_ptr<fm::Driver> driver) : driver_(std::move(driver)) {}

    std::atomic<uint8_t>* set_status_address(std::atomic<uint8_t>* status) override {
        return driver_->set_status_address(status);
    }
    void set_instruments(const uint8_t* register_sets, uint16_t count) override {
        driver_->set_instruments(register_sets, count);
    }
    void set_driver_clock(uint16_t divisor) override { driver_->set_driver_clock(divisor); }
    void play_music(const uint8_t* music, std::size_t size) override { driver_->play_music(music, size); }
    void stop_music() override { driver_->stop_music(); }
    void reset_driver() override { driver_->reset_driver(); }
    void restore_status_address(std::atomic<uint8_t>* saved) override {
        driver_->restore_status_address(saved);
    }
    bool realtime() const override { return driver_->realtime(); }
    double seconds_played() const override { return driver_->seconds_played(); }

private:
    std::unique_ptr<fm::Driver> driver_;
};

}  // namespace

DriverDetector software_fm_detector() {
    return []() -> std::unique_ptr<FmDriver> {
        std::string why;
        std::unique_ptr<fm::Driver> driver = fm::open_driver_from_environment(&why);
        if (!driver) {
            // ORKPLAY=none asks for no driver: nothing to explain.
            if (fm::choose_driver(std::getenv("ORKPLAY")).kind == fm::DriverChoice::Kind::none)
                return nullptr;
            // Why there is no driver, after what the run printed so far
            // (the banner) and before the error that follows.
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", fm::driver_absence_line(why).c_str());
            return nullptr;
        }
        return std::make_unique<SoftwareFmDriver>(std::move(driver));
    };
}

}  // namespace melodine
