// The player against a driver that records what it is asked to do.
#include <gtest/gtest.h>

#include "compiler/play/player.h"
#include "support/compile.h"

namespace melodine::testing {
namespace {

// Runs whole compiles with /P against a fake FM driver, so the player can be checked without sound
// hardware. The player gets its driver from a factory lambda; the driver notes what it is told in
// a Calls object owned by the test, which can still be read once the run is over. Player and
// driver share one atomic status byte: play_music sets it to 0xFF, and enough polls or stop
// requests set it back to 0. A status address must therefore be set before music is played.
struct Calls {
    std::vector<std::string> log;
    std::vector<uint8_t> music;
    uint16_t divisor = 0;
    int instruments = -1;
    int stops = 0;
};

class FakeDriver : public FmDriver {
public:
    // Music ends at the stops_needed-th stop_music or the polls_to_end-th seconds_played,
    // whichever comes first. With polls_to_end 0 the countdown never starts, so only stops can end
    // it.
    FakeDriver(Calls& calls, int stops_needed, int polls_to_end)
        : calls_(calls), stops_needed_(stops_needed), polls_left_(polls_to_end) {}
    std::atomic<uint8_t>* set_status_address(std::atomic<uint8_t>* status) override {
        calls_.log.emplace_back(status == &own_ ? "status:own" : "status");
        // Until an address has been set, own_ stands in for the previous one. "restore:own" in the
        // log thus proves that the player gave back the address it was first handed.
        std::atomic<uint8_t>* previous = status_ == nullptr ? &own_ : status_;
        status_ = status;
        return previous;
    }
    void set_instruments(const uint8_t*, uint16_t count) override {
        calls_.log.emplace_back("instruments");
        calls_.instruments = count;
    }
    void set_driver_clock(uint16_t divisor) override {
        calls_.log.emplace_back("clock");
        calls_.divisor = divisor;
    }
    void play_music(const uint8_t* music, std::size_t size) override {
        calls_.log.emplace_back("play");
        calls_.music.assign(music, music + size);
        status_->store(0xFF);
    }
    void stop_music() override {
        calls_.log.emplace_back("stop");
        if (++calls_.stops >= stops_needed_) status_->store(0);
    }
    void reset_driver() override { calls_.log.emplace_back("reset"); }
    void restore_status_address(std::atomic<uint8_t>* saved) override {
        calls_.log.emplace_back(saved == &own_ ? "restore:own" : "restore");
    }
    // Polling the time doubles as the fake's clock: with 3 polls to go, the third call clears the
    // status. The method is const, so the counter is mutable.
    double seconds_played() const override {
        if (polls_left_ > 0 && --polls_left_ == 0) status_->store(0);
        return 0;
    }

private:
    Calls& calls_;
    int stops_needed_;
    mutable int polls_left_;
    std::atomic<uint8_t> own_{0};
    std::atomic<uint8_t>* status_ = nullptr;
};

TEST(Player, HandsTheDriverItsSettingsAndTheBufferedMusic) {
    Calls calls;
    Compilation c;
    c.session.play_stage = play_through_driver([&] { return std::make_unique<FakeDriver>(calls, 1, 3); });
    ASSERT_EQ(c.run(".TICK 20\nM1|1 2 3 4|\n", {"/P"}), 0);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"status", "status", "reset", "clock", "play", "status",
                                                   "restore:own"}));
    EXPECT_EQ(calls.divisor, 59659);
    EXPECT_EQ(calls.instruments, -1);  // no instruments, no call
    EXPECT_EQ(calls.music, c.music());
    EXPECT_NE(c.output().find("  [playing music]\n  [job completed]\n"), std::string::npos);
    EXPECT_TRUE(c.dir.exists("song.ork"));
}

TEST(Player, AnyKeyStopsAndASecondKeyStopsAgain) {
    Calls calls;
    Compilation c;
    // The first key asks for a stop but the status stays set, the second clears it, and 'y' must
    // be left in the queue.
    c.t.keys.keys = {0x011B, 'x', 'y'};
    c.session.play_stage = play_through_driver([&] { return std::make_unique<FakeDriver>(calls, 2, 0); });
    ASSERT_EQ(c.run(".TICK 128\nM1|1 2 3 4|\n", {"/P", "/M0"}), 0);
    EXPECT_EQ(calls.stops, 2);
    EXPECT_EQ(c.t.keys.keys, std::deque<uint16_t>{'y'});
    // The divisor falls as .TICK rises: 20 gave 59659, 128 gives 9321.
    EXPECT_EQ(calls.divisor, 9321);
}

TEST(Player, SpilledMusicIsReadBackFromTheModule) {
    Calls calls;
    Compilation c;
    c.session.play_stage = play_through_driver([&] { return std::make_unique<FakeDriver>(calls, 1, 2); });
    std::string score;
    for (int i = 0; i < 400; ++i)
        score += "M1|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|\n";
    ASSERT_EQ(c.run(score, {"/P", "/M0"}), 0);
    EXPECT_EQ(calls.divisor, 12428);
    // Checked first, because the comparison below only covers the large case if the music is too
    // long for a 16-bit size.
    ASSERT_GT(calls.music.size(), 65535u);
    EXPECT_EQ(calls.music, c.music());
}

TEST(Player, NoDriverIsAnError) {
    Compilation c;
    c.session.play_stage = play_through_driver([] { return std::unique_ptr<FmDriver>(); });
    EXPECT_EQ(c.run("M1|1 2 3 4|\n", {"/P", "/M0"}), 1);
    EXPECT_EQ(c.output(), "SONG.FTM: error 6119: ORKPLAY not installed.\nError found! SONG.ORK deleted\n");
    EXPECT_FALSE(c.dir.exists("song.ork"));
}

TEST(Player, NoMemoryForTheMusicIsReported) {
    Calls calls;
    Compilation c;
    c.session.play_stage = play_through_driver([&] { return std::make_unique<FakeDriver>(calls, 1, 2); });
    // Each line makes a 71-byte record (64 + 7), so 400 lines need both blocks. The 500 spare
    // units are 8000 bytes, far too few for this music.
    c.session.memory_limit =
        std::size_t{16} * (4096 + 2048 + 500);  // event buffer and two line blocks, little more
    std::string score;
    for (int i = 0; i < 400; ++i)
        score += "M1|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|1 2 3 4|\n";
    EXPECT_EQ(c.run(score, {"/P", "/M0"}), 1);
    EXPECT_EQ(c.output(), "SONG.FTM: error 6104: memory allocation failed.\nError found! SONG.ORK deleted\n");
    EXPECT_EQ(std::count(calls.log.begin(), calls.log.end(), "play"), 0);
}

}  // namespace
}  // namespace melodine::testing
