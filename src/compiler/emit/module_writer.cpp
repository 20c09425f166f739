#include "compiler/emit/module_writer.h"

#include "format/ork_format.h"

#include <cstring>
#include <vector>

#include "compiler/file_names.h"
#include "compiler/job.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/read/text.h"
#include "compiler/emit/checked_io.h"
#include "platform/host_paths.h"
#include "platform/terminal.h"

namespace melodine {
namespace {

constexpr const char* kSpillName = EventWriter::kSpillName;

void remove_temp(Job& job) {
    if (job.module_temp_path.empty()) return;
    job.files.file_delete(job.module_temp_path);
    forget_on_signal(job.module_temp_slot);
    job.module_temp_slot = -1;
    job.module_temp_path.clear();
}

// Copies the spilled music and the buffer's last load into the module.
bool copy_spilled_music(Job& job) {
    FileHandle reader = job.files.file_reopen_read(job.events.spill_handle);
    const uint32_t from = job.events.spill_offset;
    if (reader != 0 && from != 0 && job.files.file_seek(reader, static_cast<int32_t>(from), 0) != from) {
        job.files.file_close(reader);
        reader = 0;
    }
    if (reader == 0) {
        report_error(job.report, at_line(0), kErrOpenFile, kSpillName);
        return false;
    }
    int written = 1;
    uint64_t copied = 0;
    for (;;) {
        const uint32_t n = read_spill_piece(job, reader);
        if (n == 0 || written == 0) break;
        written = write_checked(job.files, job.report, job.module_handle, n, job.events.data_area.data(),
                                job.score_name);
        copied += n;
    }
    job.files.file_close(reader);
    // A read-back that ends early would leave a module without its music.
    if (job.report.error_flag == 0 && copied != job.events.spilled)
        report_error(job.report, at_line(0), kErrReadFile, kSpillName);
    return job.report.error_flag == 0;
}

}  // namespace

uint32_t module_prefix_size(const OrkHeader& header, const InstrumentBank& bank) {
    return OrkHeader::kSize + uint32_t{header.text_end} + 16u * bank.count;
}

bool write_header_and_instruments(Job& job) {
    OrkHeader& h = job.header;
    const auto t = static_cast<uint16_t>(OrkHeader::kSize + h.text_end);
    const uint16_t c = job.bank.count;
    h.music_offset = static_cast<uint16_t>(t + 16 * c);
    if (c != 0) {
        h.instrument_offset = t;
        h.instrument_count = c;
    }
    std::vector<uint8_t> image(t);
    h.image(image.data());
    if (write_checked(job.files, job.report, job.module_handle, t, image.data(), job.score_name) == 0)
        return false;
    return write_checked(job.files, job.report, job.module_handle, 16u * h.instrument_count,
                         job.bank.register_sets.data(), job.score_name) != 0;
}

uint32_t read_spill_piece(Job& job, int spill_reader) {
    const uint32_t n = job.files.file_read(spill_reader, EventWriter::kLoad, job.events.data_area.data());
    if (job.files.last_os_error != 0) {
        report_error(job.report, at_line(0), kErrReadFile, kSpillName);
        return 0;
    }
    return n;
}

void end_module_file(Job& job) {
    const bool failed = job.report.error_flag != 0;
    if (job.module_in_place && failed) {
        // The older module comes back in the new one's place; without one,
        // the new one just goes.
        if (job.module_backup_path.empty() ||
            job.files.file_rename(job.module_backup_path, job.module_path) == 0)
            job.files.file_delete(job.module_path);
        else
            job.module_backup_path.clear();
    }
    if (!job.module_backup_path.empty()) job.files.file_delete(job.module_backup_path);
    forget_on_signal(job.module_backup_slot);
    job.module_backup_slot = -1;
    job.module_backup_path.clear();
}

bool write_module_file(Job& job) {
    for (const uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) emit_byte(job.events, b);
    if (job.events.spill_handle != 0 && job.events.fill != 0) write_spill(job.events);

    force_extension(job.score_name, ".ORK");
    job.module_path = module_path_for(job.opened_score_path);
    if (job.report.level_on()) std::fputs("  [creating ORK file]\n", job.report.out);

    // The module is written without a name (or under a temporary one where
    // the file system has no unnamed files) and takes its own when it is
    // complete, so a failure never leaves half a module or destroys an
    // older one. A fatal signal between the creation of a named temporary
    // and its registration would leave it behind.
    FatalSignalHold hold;
    // When the spill file left the right room for what comes before the
    // music, it becomes the module: only that part is still to be written.
    // Otherwise (or where it cannot be named beside the module) the music
    // is copied into a new file.
    bool music_in_place = false;
    if (job.events.spill_handle != 0 && job.events.spill_offset == module_prefix_size(job.header, job.bank)) {
        job.module_handle =
            job.files.file_link_beside(job.events.spill_handle, job.module_path, job.module_temp_path);
        music_in_place = job.module_handle != 0;
    }
    if (!music_in_place)
        job.module_handle = job.files.file_create_beside(job.module_path, job.module_temp_path);
    if (job.module_handle == 0) {
        report_error(job.report, at_line(0), kErrCreateFile, job.score_name.c_str());
        return false;
    }
    if (!job.module_temp_path.empty())
        job.module_temp_slot = remove_on_signal(host_path(job.module_temp_path).c_str());
    hold.release();
    job.module_created = true;

    bool ok = write_header_and_instruments(job);
    if (music_in_place)
        ok = ok && job.report.error_flag == 0;
    else if (ok) {
        if (job.events.spill_handle == 0)
            ok = write_checked(job.files, job.report, job.module_handle, job.events.fill,
                               job.events.data_area.data(), job.score_name) != 0;
        else
            ok = copy_spilled_music(job);
    }
    // Complete: an unnamed module takes a name beside its own, registered
    // at once, and keeps it only until the rename.
    FatalSignalHold naming;
    if (ok && job.report.error_flag == 0 && job.module_temp_path.empty()) {
        if (job.files.file_name_unnamed(job.module_handle, job.module_path, job.module_temp_path) == 0) {
            report_error(job.report, at_line(0), kErrCreateFile, job.score_name.c_str());
            ok = false;
        } else {
            job.module_temp_slot = remove_on_signal(host_path(job.module_temp_path).c_str());
        }
    }
    job.files.file_close(job.module_handle);
    if (ok && job.files.last_os_error != 0) {
        report_error(job.report, at_line(0), kErrWriteFile, job.score_name.c_str());
        ok = false;
    }
    job.module_handle = 0;
    if (ok && job.report.error_flag == 0) {
        // A module replaced keeps its permission bits, and stays aside until
        // the run has ended well (an error after this point puts it back).
        job.files.file_copy_mode(job.module_path, job.module_temp_path);
        job.module_backup_path = job.files.file_keep_aside(job.module_path);
        if (!job.module_backup_path.empty())
            job.module_backup_slot = remove_on_signal(host_path(job.module_backup_path).c_str());
        if (job.files.file_rename(job.module_temp_path, job.module_path) == 0) {
            report_error(job.report, at_line(0), kErrCreateFile, job.score_name.c_str());
            job.module_created = false;
            remove_temp(job);
            end_module_file(job);
            return false;
        }
        forget_on_signal(job.module_temp_slot);
        job.module_temp_slot = -1;
        job.module_temp_path.clear();
        job.module_in_place = true;
        return true;
    }
    remove_temp(job);
    return false;
}

}  // namespace melodine
