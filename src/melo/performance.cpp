/*
 * Turns module bytes into a Performance, gives it to the driver, and translates the driver's
 * seconds back into the module's ticks; one divisor serves both the driver's clock and that count.
 */
#include "melo/performance.h"

#include <cmath>

#include "player/sequencer.h"
#include "modules/music_from.h"

namespace melo {

bool prepare_performance(const std::vector<uint8_t>& module_bytes, uint64_t from_tick, Performance& p,
                         std::string& error) {
    p = Performance{};
    if (!fm::parse_module(module_bytes, p.module, error)) return false;
    p.from_tick = from_tick;
    p.divisor = fm::divisor_for_tick_rate(p.module.ticks_per_second);
    if (from_tick == 0) {
        p.music = p.module.music;
        return true;
    }
    return fm::music_from(p.module.music, from_tick, p.music, error);
}

// The driver gets a pointer into p.music, so `p` must outlive the playing and its music must not
// change meanwhile.
void start_performance(fm::Driver& driver, const Performance& p) {
    driver.reset_driver();
    if (!p.module.instruments.empty())
        driver.set_instruments(p.module.instruments.data(), p.module.instruments.size());
    driver.set_driver_clock(p.divisor);
    driver.play_music(p.music.data(), p.music.size());
}

uint64_t ticks_heard(const fm::Driver& driver, const Performance& p) {
    // A divisor of 0 counts as 65536. From tick 100, 2.5 seconds at 96 ticks a second give 100 +
    // 240 = 340.
    const double per_second = static_cast<double>(fm::kTimerHz) / (p.divisor == 0 ? 65536 : p.divisor);
    return p.from_tick + static_cast<uint64_t>(std::floor(driver.seconds_played() * per_second));
}

}  // namespace melo
