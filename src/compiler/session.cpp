// The one place that knows every stage: it runs them in their order and
// hands each the values the ones before it gave.
#include "compiler/compile.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "compiler/diag/diagnostics.h"
#include "compiler/emit/event_writer.h"
#include "compiler/emit/instruments.h"
#include "compiler/emit/module_writer.h"
#include "compiler/header/channels.h"
#include "compiler/header/dot_commands.h"
#include "compiler/interpret/scheduler.h"
#include "compiler/interpret/voices.h"
#include "compiler/job.h"
#include "compiler/observer.h"
#include "compiler/play/module_to_play.h"
#include "compiler/read/reader.h"

namespace melodine {
namespace {

// The buffer the music collects in, and the instrument directory.
bool prepare_output(Job& job) {
    // The failure is reported here, so compile_job only has to skip the stages that need the
    // buffer.
    if (!open_event_buffer(job.events, job.memory)) {
        report_error(job.report, at_line(0), kErrMemory);
        return false;
    }
    set_instrument_directory(job.bank, job.environment, job.current_directory, job.report);
    return true;
}

// Hands the module to the stage that compile() chose. Asking for play with no stage set is
// reported as an error, not passed over.
void play(Job& job) {
    if (job.play_stage)
        job.play_stage(ModuleToPlay{job.files, job.keyboard, job.memory, job.report, job.header, job.bank,
                                    job.events, job.module});
    else
        report_error(job.report, at_line(0), kErrNoDriver);
}

// The header lines' values, handed to the stages after them.
void take_header(Job& job, ScoreHeader header) {
    // Runs after prepare_output has dealt with the directory, so one named in the score wins.
    if (header.instrument_directory) job.bank.directory = *header.instrument_directory;
    allocate_channels(header.channels, job.lines, job.report);
    // Set before header.module is copied below; set later, it would be missing from job.header.
    header.module.channel_in_use = header.channels.in_use();
    job.header = header.module;
    job.music.settings = header.settings;
    for (int v = 0; v < kVoices; ++v) job.music.voices[v].channel = header.channels.voice_channel[v];
}

// The stages in their order, clean-up, final line. Returns the exit status.
int compile_job(Job& job) {
    // Voices are reset before the score is read, and started once job.lines holds it, since
    // start_voices works from those lines.
    reset_voices(job.music.voices);
    ScoreLines score = read_score(job.files, job.memory, job.report, job.score_name);
    job.score_name = std::move(score.name);
    job.opened_score_path = std::move(score.opened_path);
    job.lines = std::move(score.lines);
    start_voices(job.music.voices, job.lines);

    // An incomplete read skips the stages up to the module's end, but the observer's last call,
    // the release and the flush below still run.
    if (score.complete && prepare_output(job)) {
        take_header(job, run_dot_commands(job.lines, job.report));
        // Called once the header's values are in the job and before the score is interpreted.
        if (job.report.observer != nullptr) job.report.observer->interpretation_starts(job.music, job.header);
        interpret_score(job.music);
        ModuleOutput out{job.files, job.report, job.header, job.bank, job.events, job.module};
        // 0 leaves the limit ModuleOutput starts with.
        if (job.module_limit != 0) out.max_bytes = job.module_limit;
        if (job.report.error_flag == 0) {
            // Interpretation is over, so the line store is given up before the module is written;
            // the stages after this must not read it.
            job.lines.release_line_store();
            if (write_module_file(out, job.score_name, job.opened_score_path) && job.play &&
                job.report.error_flag == 0)
                play(job);
        }
        // The spill file has no name on disk: closing it removes it.
        close_spill(job.events);
        // A module that never reached its name was removed already.
        end_module_file(out);
        if (job.module.created && job.report.error_flag != 0) {
            std::fprintf(job.report.out, "Error found! %s deleted\n", job.module.name.c_str());
        } else {
            std::fputs("  [job completed]\n", job.report.out);
        }
    }
    if (job.report.observer != nullptr) job.report.observer->run_ends(job.music);
    job.events.data_area.release();
    std::fflush(job.report.out);
    return job.report.error_flag;
}

// The whole file, through the run's file service.
std::optional<std::vector<uint8_t>> file_bytes(FileService& files, const std::string& path) {
    const FileHandle file = files.file_open_read(path);
    if (file == 0) return std::nullopt;
    std::vector<uint8_t> bytes(files.file_size(file));
    // An empty file gives an empty vector, which is not the same as no value.
    const uint32_t n =
        bytes.empty() ? 0 : files.file_read(file, static_cast<uint32_t>(bytes.size()), bytes.data());
    // Closed before the count is checked, so a short read does not leave the file open.
    files.file_close(file);
    if (n != bytes.size()) return std::nullopt;
    return bytes;
}

// /P with the caller's player: the module's bytes go to it.
void play_with(const ModulePlayer& player, FILE* console, const ModuleToPlay& request) {
    // Printed as it stands if the file cannot be read, since the player is then not called; a
    // player that refuses can put its own reason here.
    std::string why = "no player";
    const std::optional<std::vector<uint8_t>> module = file_bytes(request.files, request.module.path);
    if (!module || !player(*module, why)) {
        report_error(request.report, at_line(0), kErrNoDriver);
        std::fprintf(console, "%s\n", why.c_str());
        return;
    }
    if (request.report.level_on()) std::fputs("  [playing music]\n", request.report.out);
}

}  // namespace

int compile(CompileSession& session) {
    Job job(session.files, session.keyboard, session.out, session.console);
    if (session.environment) job.environment = session.environment;
    if (session.current_directory) job.current_directory = session.current_directory;
    // Whole units of 16, rounded down: a limit of 100 becomes 6.
    if (session.memory_limit != 0) job.memory.limit_units = session.memory_limit / 16;
    job.module_limit = session.module_limit;
    job.report.message_level = static_cast<int16_t>(session.message_level);
    job.play = session.play;
    job.score_name = session.score_name;
    job.report.observer = session.observer;
    // An observer that does not want notes still gets the calls for the run's stages through
    // report.observer.
    if (session.observer != nullptr && session.observer->wants_notes())
        job.report.note_observer = session.observer;
    // A play stage given by the caller comes before a player. The lambda can hold the session by
    // reference because job, which keeps it, is gone when this call returns.
    if (session.play_stage)
        job.play_stage = session.play_stage;
    else if (session.player)
        job.play_stage = [&session](const ModuleToPlay& r) { play_with(session.player, session.console, r); };

    std::fputs(kBanner.data(), job.report.out);
    const int status = compile_job(job);
    // Assigned on each run, so a failed one leaves no path from an earlier one in the session.
    session.module_path = status == 0 && job.module.in_place ? job.module.path : std::string();
    return status;
}

}  // namespace melodine
