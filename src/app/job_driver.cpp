/*
 * Runs one compile from banner to exit status, passing the same Job through the stages. The score
 * must be read and the output prepared before anything is interpreted. After that job.error_flag
 * decides: it gates writing and playing the module, gets a created module deleted, and is the
 * value returned.
 */
#include "app/job_driver.h"

#include <cstdio>

#include "app/command_line.h"
#include "app/job.h"
#include "diag/diagnostics.h"
#include "interp/scheduler.h"
#include "output/event_writer.h"
#include "output/instruments.h"
#include "output/module_writer.h"
#include "play/player.h"
#include "score/channels.h"
#include "score/dot_commands.h"
#include "score/reader.h"
#include "sys/terminal.h"

namespace melodine {
bool prepare_output(Job& job) {
    // Opened first, so a failure leaves the instrument directory and module header unset.
    if (!open_event_buffer(job)) {
        report_error(job, kErrMemory, 0);
        return false;
    }
    set_instrument_directory(job);
    init_module_header(job);
    return true;
}

void release_music_block(Job& job) {
    job.events.data_area.release();
    job.music_block.release();
}

int run_job(Job& job, int argc, const char* const* argv) {
    print_banner(job);
    if (argc < 2) {
        print_usage(job);
        std::fflush(job.out);
        return 0;
    }
    parse_arguments(job, argc, argv);
    reset_voices(job);

    // A failure in either call goes straight to the release at the end, without a closing message.
    if (read_score(job) && prepare_output(job)) {
        run_dot_commands(job);
        allocate_channels(job);
        interpret_score(job);
        if (job.error_flag == 0) {
            job.lines.release_line_store();
            // Playing comes before the error test below, so an error flagged during playback also
            // deletes the module.
            if (write_module_file(job) && job.play && job.error_flag == 0) play_module(job);
        }
        // The spill file has no name on disk: closing it removes it.
        if (job.spill_handle != 0) {
            job.files.file_close(job.spill_handle);
            // Zero stands for no open spill file.
            job.spill_handle = 0;
        }
        if (job.module_created && job.error_flag != 0) {
            // A module that never reached its name was removed already.
            if (job.module_in_place) job.files.file_delete(job.module_path);
            std::fprintf(job.out, "Error found! %s deleted\n", job.score_name.c_str());
        } else {
            std::fputs("  [job completed]\n", job.out);
        }
    }
    release_music_block(job);
    std::fflush(job.out);
    return job.error_flag;
}

}  // namespace melodine
