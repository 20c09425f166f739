/*
 * Keeps one score sounding and, with --watch, swaps in the saved versions that compile. run()
 * opens the output, starts the music and then loops: it looks at the keyboard, the end of the
 * music, the stop signals and the watcher, redraws the status line and sleeps until something
 * happens. A save goes through follow_save(), which replaces the score and has start_from_bar()
 * build a new clock and performance for it. status_ is shared with the driver, and zero in it is
 * read here as nothing playing.
 */
#include "melo/play_session.h"

#include <cmath>
#include <cstdio>

#include "melo/findings.h"
#include "melo/music_diff.h"
#include "melo/status_line.h"
#include "platform/file_watcher.h"
#include "platform/keyboard.h"
#include "platform/stop_request.h"
#include "platform/wait_readable.h"

namespace melo {

namespace {

// Until the next whole second of the clock, a little after.
int ms_to_next_second(double seconds) {
    // At 12.25 seconds 0.75 remain, so the wait is 750 + 5 = 755 ms; the extra 5 keep it from
    // ending just short of the second.
    const double fraction = seconds - std::floor(seconds);
    return static_cast<int>((1.0 - fraction) * 1000) + 5;
}

// The bars that hold music, as numbered.
int bar_count(const melodine::ScoreMusic& m) {
    // The end lies just past the music, so one unit less falls in the last bar that holds any; at
    // 0 there is nothing to step back from.
    const melodine::ScoreBar* last =
        melodine::grid_bar_at(m, melodine::music_end(m) - (melodine::music_end(m) > 0));
    return last != nullptr ? last->number : 0;
}

}  // namespace

PlaySession::PlaySession(CompiledScore score, PlayOptions options)
    : score_(std::move(score)), options_(std::move(options)) {}

bool PlaySession::start_from_bar(int bar, std::string& error) {
    const melodine::ScoreMusic& m = score_.result.music;
    clock_ = std::make_unique<melodine::ScoreClock>(m);
    uint64_t tick = 0;
    if (bar > 1) {
        const melodine::ScoreBar* b = melodine::grid_bar(m, bar);
        // A bar of the grid that starts at or after the end of the music is refused like one that
        // does not exist.
        if (b == nullptr || b->start >= melodine::music_end(m)) {
            error = score_.path + ": there is no bar " + std::to_string(bar) + ", the music has " +
                    std::to_string(bar_count(m));
            return false;
        }
        tick = clock_->tick(b->start);
    }
    // Prepared apart from playing_, so that a failure here leaves the music now sounding alone.
    auto next = std::make_unique<Performance>();
    if (!prepare_performance(*score_.result.module, tick, *next, error)) return false;
    output_.driver->set_status_address(&status_);
    start_performance(*output_.driver, *next);
    playing_ = std::move(next);  // the old block is read no more once the new one plays
    return true;
}

int PlaySession::current_bar() const {
    // The 0 loses to any bar in follow_save's std::max, so once the music has ended a new version
    // starts at the change itself.
    if (!playing_ || status_.load() == 0) return 0;
    const auto at = melodine::bar_beat(score_.result.music,
                                       clock_->units_at_tick(ticks_heard(*output_.driver, *playing_)));
    return at ? at->bar : 1;
}

std::string PlaySession::status_text() const {
    return status_at(score_.result.music, *clock_, ticks_heard(*output_.driver, *playing_));
}

void PlaySession::follow_save() {
    CompiledScore next;
    std::string error;
    if (!compile_score_file(score_.path, next, error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return;
    }
    print_findings(next.path, next);
    if (next.result.has_errors() || !next.result.module) {
        std::fprintf(stderr, "melo: %s: errors; still playing the version before\n", next.path.c_str());
        return;
    }
    const std::optional<uint64_t> change = first_difference(score_.result.music, next.result.music);
    // The music can be equal while the module differs; `change` is then empty, the changed bar is
    // taken at unit 0, and the restart falls on the bar playing.
    if (!change && next.result.module == score_.result.module) return;
    // Read before score_ is replaced, since current_bar() needs the music that belongs to the
    // clock and the performance still in use.
    const int playing_bar = current_bar();
    score_ = std::move(next);
    const melodine::ScoreMusic& m = score_.result.music;
    const melodine::ScoreBar* changed = melodine::grid_bar_at(m, change.value_or(0));
    // A change in bar 5 while bar 9 plays restarts at 9, a change in bar 12 at 12; if the new
    // version has just 7 bars, both become 7.
    int bar = changed ? changed->number : 1;
    bar = std::max(bar, playing_bar);  // a change before the bar playing: go on where we are
    bar = std::min<int>(bar, std::max<int>(1, bar_count(m)));
    if (!start_from_bar(bar, error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return;
    }
    ++restarts_;
    std::fprintf(stderr, "melo: %s: playing the new version from bar %d\n", score_.path.c_str(), bar);
}

int PlaySession::run() {
    std::string error;
    if (!open_audio_output(options_.output, output_, error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return 1;
    }
    if (!start_from_bar(options_.from_bar, error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        output_.driver.reset();
        return 1;
    }
    // One watcher for the whole run, so that no save is missed while a
    // version compiles; instruments named later are added to it.
    std::unique_ptr<platform::FileWatcher> watcher;
    auto watch_all = [&] {
        if (!watcher) watcher = platform::make_file_watcher();
        if (!watcher) return false;
        bool ok = watcher->watch(score_.path);
        // watch(f) stands before `ok`, so that the remaining files are still watched after one has
        // failed.
        for (const std::string& f : score_.instrument_files) ok = watcher->watch(f) && ok;
        return ok;
    };
    if (options_.watch) {
        platform::catch_stop_signals();
        if (!watch_all()) {
            std::fprintf(stderr, "melo: %s: cannot watch the score for saves\n", score_.path.c_str());
            // The music is already playing here. playing_ and status_ are declared after output_
            // and so destroyed before it; letting the driver go now keeps it from outliving the
            // block it reads and the status it was given.
            output_.driver.reset();
            return 1;
        }
        std::fprintf(stderr, "melo: watching %s; any key or Ctrl-C stops\n", score_.path.c_str());
    }
    melodine::TerminalKeyboard keyboard(0);
    {
        // Lives in this inner block, so that the line is gone before the messages that follow the
        // loop.
        StatusLine line(output_.driver->realtime());
        // Set once the end has been announced, so that later passes do not print it again; a new
        // version that starts clears it.
        bool ended = false;
        for (;;) {
            if (keyboard.key_peek() != 0) {
                keyboard.key_read();
                break;
            }
            if (platform::stop_requested()) break;
            if (!options_.watch && status_.load() == 0) break;
            if (options_.watch) {
                if (status_.load() == 0 && !ended) {
                    ended = true;
                    line.clear();
                    std::fprintf(stderr, "melo: %s: the music has ended; waiting for a save\n",
                                 score_.path.c_str());
                }
                if (watcher->wait(0)) {
                    line.interrupt();
                    const std::size_t before = restarts_;
                    follow_save();
                    if (restarts_ != before) ended = false;
                    watch_all();
                }
            }
            // Read once, so that the line, the waiting time and the choice of descriptors agree
            // within one pass even if the music ends meanwhile.
            const bool playing = status_.load() != 0;
            if (playing)
                line.show(status_text());
            else
                line.clear();
            // Asleep until a key, a save, the end of the music or a signal,
            // and on a terminal until the clock's next second, as orkplay.
            int ms = playing && line.enabled() ? ms_to_next_second(output_.driver->seconds_played()) : -1;
            // A stop signal just before the wait would not end it.
            if (options_.watch && ms < 0) ms = 1000;
            // A descriptor of -1 stands for one that is not there, and a time of -1 for no limit.
            // With --watch the time is capped, so a signal missed by the test above is seen about
            // a second later at most.
            platform::wait_readable({keyboard.wait_fd(), watcher ? watcher->wait_fd() : -1,
                                     playing ? output_.driver->done_fd() : -1},
                                    ms);
        }
    }
    output_.driver->stop_music();
    if (!finish_audio_output(output_, error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace melo
