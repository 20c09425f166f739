#include "player/driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Waits (generously) for the status byte to read `value`.
bool status_becomes(const std::atomic<uint8_t>& status, uint8_t value, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (status.load() != value) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct DriverRig {
    fm::MemorySink* sink;
    std::unique_ptr<fm::Driver> driver;
    std::atomic<uint8_t> status{0};

    DriverRig() {
        auto s = std::make_unique<fm::MemorySink>();
        s->open(fm::Synth::kSampleRate, 2);
        sink = s.get();
        driver = std::make_unique<fm::Driver>(std::move(s));
        driver->set_status_address(&status);
        driver->set_driver_clock(12428);
    }
};

// A4 for 96 ticks, then the end: 49712 frames of music.
const Bytes kOneNote = {0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};

TEST(Driver, StatusAddressIsHandedBack) {
    DriverRig rig;
    std::atomic<uint8_t> other{7};
    std::atomic<uint8_t>* previous = rig.driver->set_status_address(&other);
    EXPECT_EQ(previous, &rig.status);
    EXPECT_EQ(rig.driver->set_status_address(previous), &other);
    // The driver's own byte is there before anyone sets one.
    fm::Driver fresh(std::make_unique<fm::NullSink>(false));
    std::atomic<uint8_t>* own = fresh.set_status_address(&other);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->load(), 0);
    fresh.restore_status_address(own);
    EXPECT_EQ(fresh.set_status_address(nullptr), own);
}

TEST(Driver, PlaysToTheEndAndClearsTheStatus) {
    DriverRig rig;
    const auto music = std::make_unique<Bytes>(kOneNote);
    // Held after its first block: unheld, the whole note can be rendered
    // before this thread looks at the status.
    rig.sink->set_limit(fm::Driver::kBlockFrames);
    rig.driver->play_music(music->data(), music->size());
    EXPECT_NE(rig.status.load(), 0);  // set before play_music returns
    rig.sink->set_limit(SIZE_MAX);
    ASSERT_TRUE(status_becomes(rig.status, 0));
    rig.driver->wait_idle();
    EXPECT_GE(rig.sink->frames(), 49712u);
    EXPECT_LE(rig.sink->frames(), 49712u + fm::Sequencer::kReleaseLimitFrames);
    EXPECT_EQ(rig.driver->samples_played(), rig.sink->frames());
    EXPECT_TRUE(rig.driver->error().empty());
    EXPECT_FALSE(rig.driver->realtime());
}

TEST(Driver, MarkersReachTheStatusByte) {
    DriverRig rig;
    // Marker 9 at tick 96 (frame 49712), end at tick 192.
    const Bytes music = {0x00, 0xB0, 0x66, 0x05, 0x60, 0x66, 0x09, 0x60, 0xFF, 0x2F, 0x00};
    // The sink holds the driver: a block is rendered (and its status
    // published) before it is written, so at 40 x 256 frames the marker at
    // 49712 is still ahead.
    rig.sink->set_limit(40 * fm::Driver::kBlockFrames);
    rig.driver->play_music(music.data(), music.size());
    ASSERT_TRUE(rig.sink->wait_for(40 * fm::Driver::kBlockFrames, 20));
    EXPECT_EQ(rig.status.load(), 5);
    rig.sink->set_limit(49712 + 1);
    ASSERT_TRUE(rig.sink->wait_for(49712 + 1, 20));
    EXPECT_EQ(rig.status.load(), 9);
    rig.sink->set_limit(SIZE_MAX);
    ASSERT_TRUE(status_becomes(rig.status, 0));
}

TEST(Driver, StopIsImmediateAndTheSoundEndsSoon) {
    DriverRig rig;
    // One note of 60 s: only the stop can end it.
    auto music = std::make_unique<Bytes>(
        Bytes{0x00, 0x90, 0x45, 0x7F, 0xC0, 0x80, 0x00, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    const std::size_t held = fm::Synth::kSampleRate / 2;
    rig.sink->set_limit(held);
    rig.driver->play_music(music->data(), music->size());
    ASSERT_TRUE(rig.sink->wait_for(held, 20));
    rig.driver->stop_music();
    EXPECT_EQ(rig.status.load(), 0);
    music.reset();  // not read any more once stop_music has returned
    rig.sink->set_limit(SIZE_MAX);
    rig.driver->wait_idle();
    // What was held, the block rendered before the stop, and the fade.
    EXPECT_LE(rig.sink->frames(), held + 2 * fm::Driver::kBlockFrames + fm::Sequencer::kFadeFrames);
    const auto samples = rig.sink->samples();
    int tail = 0;
    for (std::size_t i = samples.size() - 8; i < samples.size(); ++i)
        tail = std::max(tail, std::abs(int{samples[i]}));
    EXPECT_LT(tail, 100);
}

TEST(Driver, DamagedMusicEndsWithStatusZeroAndAReason) {
    DriverRig rig;
    const auto music = std::make_unique<Bytes>(Bytes{0x00, 0x90, 0x45, 0x7F, 0x60, 0x45});
    rig.driver->play_music(music->data(), music->size());
    ASSERT_TRUE(status_becomes(rig.status, 0));
    rig.driver->wait_idle();
    EXPECT_EQ(rig.driver->error(), "truncated event at music byte 4");
}

TEST(Driver, FailedOutputEndsThePlayWithItsReason) {
    struct FullDisk : fm::MemorySink {
        bool write(const int16_t* samples, std::size_t frames) override {
            if (this->frames() >= 1000) return false;
            return MemorySink::write(samples, frames);
        }
        std::string error() const override { return "out.wav: write failed: disk full"; }
    };
    auto sink = std::make_unique<FullDisk>();
    sink->open(fm::Synth::kSampleRate, 2);
    fm::Driver driver(std::move(sink));
    std::atomic<uint8_t> status{0};
    driver.set_status_address(&status);
    driver.play_music(kOneNote.data(), kOneNote.size());
    ASSERT_TRUE(status_becomes(status, 0));
    driver.wait_idle();
    EXPECT_EQ(driver.error(), "out.wav: write failed: disk full");
    EXPECT_EQ(driver.samples_played(), 4 * fm::Driver::kBlockFrames);
}

TEST(Driver, PlaysAgainAfterStopAndReset) {
    DriverRig rig;
    const Bytes long_note = {0x00, 0x90, 0x45, 0x7F, 0xC0, 0x80, 0x00, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    rig.sink->set_limit(1000);
    rig.driver->play_music(long_note.data(), long_note.size());
    ASSERT_TRUE(rig.sink->wait_for(1000, 20));
    // A new play stops the one before.
    rig.sink->set_limit(SIZE_MAX);
    rig.driver->play_music(kOneNote.data(), kOneNote.size());
    ASSERT_TRUE(status_becomes(rig.status, 0));
    rig.driver->reset_driver();
    const std::size_t before = rig.sink->frames();
    rig.driver->play_music(kOneNote.data(), kOneNote.size());
    ASSERT_TRUE(status_becomes(rig.status, 0));
    rig.driver->wait_idle();
    EXPECT_GE(rig.sink->frames() - before, 49712u);
    EXPECT_EQ(rig.driver->samples_played(), rig.sink->frames() - before);
}

TEST(Driver, InstrumentsReachTheNextPlay) {
    // A faint instrument (both operators at TL 63, -47 dB) against the default.
    const uint8_t silent[16] = {0x21, 0x21, 0x3F, 0x3F, 0xF0, 0xF0, 0x0F, 0x0F, 0, 0, 0x01};
    const Bytes music = {0x00, 0xC0, 0x00, 0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    auto loudest = [&](bool with_instrument) {
        DriverRig rig;
        if (with_instrument) rig.driver->set_instruments(silent, 1);
        rig.driver->play_music(music.data(), music.size());
        rig.driver->wait_idle();
        int p = 0;
        for (int16_t s : rig.sink->samples()) p = std::max(p, std::abs(int{s}));
        return p;
    };
    const int plain = loudest(false);
    ASSERT_NE(plain, 0) << "the synthesizer renders silence";
    EXPECT_LT(loudest(true) * 20, plain);
}

TEST(Driver, DestroyingStopsAndClosesTheSink) {
    struct ClosingSink : fm::MemorySink {
        bool* closed;
        explicit ClosingSink(bool* c) : closed(c) {}
        void close() override {
            *closed = true;
            MemorySink::close();
        }
    };
    bool closed = false;
    const Bytes long_note = {0x00, 0x90, 0x45, 0x7F, 0xC0, 0x80, 0x00, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    {
        auto sink = std::make_unique<ClosingSink>(&closed);
        sink->open(fm::Synth::kSampleRate, 2);
        fm::Driver driver(std::move(sink));
        driver.play_music(long_note.data(), long_note.size());
        // Gone long before the 60 s note has been rendered.
    }
    EXPECT_TRUE(closed);
}

}  // namespace
