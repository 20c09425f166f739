/*
 * Runs one compile from start to end: the score is read, its header lines set up channels and
 * settings, the voices are interpreted into the event buffer, and the module is written and, if
 * asked for, played. The stages hand their results on through the Job, so their order matters:
 * each reads what an earlier one stored there. The report's error flag decides whether writing and
 * playing happen at all, and it is also the return value.
 */
#include "compiler/job_driver.h"

#include <cstdio>

#include "compiler/job.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/interpret/scheduler.h"
#include "compiler/emit/event_writer.h"
#include "compiler/emit/instruments.h"
#include "compiler/emit/module_writer.h"
#include "compiler/header/channels.h"
#include "compiler/header/dot_commands.h"
#include "compiler/read/reader.h"
#include "platform/terminal.h"

namespace melodine {
bool prepare_output(Job& job) {
    if (!open_event_buffer(job.events, job.memory)) {
        report_error(job.report, at_line(0), kErrMemory);
        return false;
    }
    // Only a default at this point: compile_job replaces it when the header lines name a directory
    // of their own.
    set_instrument_directory(job.bank, job.environment, job.current_directory, job.report);
    return true;
}

namespace {

void play(Job& job) {
    if (job.play_stage)
        job.play_stage(ModuleToPlay{job.files, job.keyboard, job.memory, job.report, job.header, job.bank,
                                    job.events, job.module});
    else
        report_error(job.report, at_line(0), kErrNoDriver);
}

}  // namespace

void release_music_block(Job& job) { job.events.data_area.release(); }

int compile_job(Job& job) {
    reset_voices(job.music.voices);
    ScoreLines score = read_score(job.files, job.memory, job.report, job.score_name);
    job.score_name = std::move(score.name);
    job.opened_score_path = std::move(score.opened_path);
    job.lines = std::move(score.lines);
    // The lines are moved into the job first, so that the cursors set here are taken from the
    // store the rest of the run reads.
    start_voices(job.music.voices, job.lines);

    // An incomplete score or a missing event buffer skips every later stage and the closing
    // message; run_ends, the release and the flush below still happen.
    if (score.complete && prepare_output(job)) {
        ScoreHeader header = run_dot_commands(job.lines, job.report);
        if (header.instrument_directory) job.bank.directory = *header.instrument_directory;
        allocate_channels(header.channels, job.lines, job.report);
        header.module.channel_in_use = header.channels.in_use();
        job.music.settings = header.settings;
        job.header = header.module;
        // reset_voices left every voice at kNoChannel; the real channels are known only once
        // allocate_channels has run, and the events carry them in their status bytes.
        for (int v = 0; v < kVoices; ++v) job.music.voices[v].channel = header.channels.voice_channel[v];
        if (job.report.observer != nullptr) job.report.observer->interpretation_starts(job.music, job.header);
        interpret_score(job.music);
        if (job.report.error_flag == 0) {
            job.lines.release_line_store();
            ModuleOutput out{job.files, job.report, job.header, job.bank, job.events, job.module};
            // The flag is tested again because writing can raise an error after the test above has
            // passed.
            if (write_module_file(out, job.score_name, job.opened_score_path) && job.play &&
                job.report.error_flag == 0)
                play(job);
        }
        // The spill file has no name on disk: closing it removes it.
        close_spill(job.events);
        // A module that never reached its name was removed already.
        ModuleOutput out{job.files, job.report, job.header, job.bank, job.events, job.module};
        end_module_file(out);
        if (job.module.created && job.report.error_flag != 0) {
            std::fprintf(job.report.out, "Error found! %s deleted\n", job.module.name.c_str());
        } else {
            std::fputs("  [job completed]\n", job.report.out);
        }
    }
    if (job.report.observer != nullptr) job.report.observer->run_ends(job.music);
    // Has to follow play: a module that never spilled is played straight out of data_area.
    release_music_block(job);
    std::fflush(job.report.out);
    return job.report.error_flag;
}

}  // namespace melodine
