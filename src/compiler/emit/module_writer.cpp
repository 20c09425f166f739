#include "compiler/emit/module_writer.h"

#include "format/ork_format.h"

#include <cstring>
#include <vector>

#include "compiler/file_names.h"
#include "compiler/diag/reporter.h"
#include "compiler/emit/event_writer.h"
#include "compiler/emit/instruments.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/read/text.h"
#include "compiler/emit/checked_io.h"
#include "platform/host_paths.h"
#include "platform/terminal.h"

namespace melodine {
namespace {

constexpr const char* kSpillName = EventWriter::kSpillName;

void remove_temp(ModuleOutput& out) {
    if (out.file.temp_path.empty()) return;
    out.files.file_delete(out.file.temp_path);
    forget_on_signal(out.file.temp_slot);
    out.file.temp_slot = -1;
    out.file.temp_path.clear();
}

// Copies the spilled music and the buffer's last load into the module.
bool copy_spilled_music(ModuleOutput& out) {
    FileHandle reader = out.files.file_reopen_read(out.music.spill_handle);
    const uint32_t from = out.music.spill_offset;
    if (reader != 0 && from != 0 && out.files.file_seek(reader, static_cast<int32_t>(from), 0) != from) {
        out.files.file_close(reader);
        reader = 0;
    }
    if (reader == 0) {
        report_error(out.report, at_line(0), kErrOpenFile, kSpillName);
        return false;
    }
    int written = 1;
    uint64_t copied = 0;
    for (;;) {
        const uint32_t n = read_spill_piece(out, reader);
        if (n == 0 || written == 0) break;
        written = write_checked(out.files, out.report, out.file.handle, n, out.music.data_area.data(),
                                out.file.name);
        copied += n;
    }
    out.files.file_close(reader);
    // A read-back that ends early would leave a module without its music.
    if (out.report.error_flag == 0 && copied != out.music.spilled)
        report_error(out.report, at_line(0), kErrReadFile, kSpillName);
    return out.report.error_flag == 0;
}

}  // namespace

uint32_t module_prefix_size(const OrkHeader& header, const InstrumentBank& bank) {
    return OrkHeader::kSize + uint32_t{header.text_end} + 16u * bank.count;
}

bool write_header_and_instruments(ModuleOutput& out) {
    OrkHeader& h = out.header;
    const auto t = static_cast<uint16_t>(OrkHeader::kSize + h.text_end);
    const uint16_t c = out.bank.count;
    h.music_offset = static_cast<uint16_t>(t + 16 * c);
    if (c != 0) {
        h.instrument_offset = t;
        h.instrument_count = c;
    }
    std::vector<uint8_t> image(t);
    h.image(image.data());
    if (write_checked(out.files, out.report, out.file.handle, t, image.data(), out.file.name) == 0)
        return false;
    return write_checked(out.files, out.report, out.file.handle, 16u * h.instrument_count,
                         out.bank.register_sets.data(), out.file.name) != 0;
}

uint32_t read_spill_piece(ModuleOutput& out, int spill_reader) {
    const uint32_t n = out.files.file_read(spill_reader, EventWriter::kLoad, out.music.data_area.data());
    if (out.files.last_os_error != 0) {
        report_error(out.report, at_line(0), kErrReadFile, kSpillName);
        return 0;
    }
    return n;
}

void end_module_file(ModuleOutput& out) {
    const bool failed = out.report.error_flag != 0;
    if (out.file.in_place && failed) {
        // The older module comes back in the new one's place; without one,
        // the new one just goes.
        if (out.file.backup_path.empty() || out.files.file_rename(out.file.backup_path, out.file.path) == 0)
            out.files.file_delete(out.file.path);
        else
            out.file.backup_path.clear();
    }
    if (!out.file.backup_path.empty()) out.files.file_delete(out.file.backup_path);
    forget_on_signal(out.file.backup_slot);
    out.file.backup_slot = -1;
    out.file.backup_path.clear();
}

bool write_module_file(ModuleOutput& out, const std::string& score_name, const std::string& score_path) {
    for (const uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) emit_byte(out.music, b);
    if (out.music.spill_handle != 0 && out.music.fill != 0) write_spill(out.music);

    out.file.name = score_name;
    force_extension(out.file.name, ".ORK");
    out.file.path = module_path_for(score_path);
    if (out.report.level_on()) std::fputs("  [creating ORK file]\n", out.report.out);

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
    if (out.music.spill_handle != 0 && out.music.spill_offset == module_prefix_size(out.header, out.bank)) {
        out.file.handle =
            out.files.file_link_beside(out.music.spill_handle, out.file.path, out.file.temp_path);
        music_in_place = out.file.handle != 0;
    }
    if (!music_in_place) out.file.handle = out.files.file_create_beside(out.file.path, out.file.temp_path);
    if (out.file.handle == 0) {
        report_error(out.report, at_line(0), kErrCreateFile, out.file.name.c_str());
        return false;
    }
    if (!out.file.temp_path.empty())
        out.file.temp_slot = remove_on_signal(host_path(out.file.temp_path).c_str());
    hold.release();
    out.file.created = true;

    bool ok = write_header_and_instruments(out);
    // A module the tools cannot read is not kept: it fails as a write past
    // a file's size limit does.
    const uint64_t music_bytes = out.music.spill_handle != 0 ? out.music.spilled : out.music.fill;
    if (ok && module_prefix_size(out.header, out.bank) + music_bytes > out.max_bytes) {
        report_error(out.report, at_line(0), kErrWriteFile, out.file.name.c_str());
        ok = false;
    }
    if (music_in_place)
        ok = ok && out.report.error_flag == 0;
    else if (ok) {
        if (out.music.spill_handle == 0)
            ok = write_checked(out.files, out.report, out.file.handle, out.music.fill,
                               out.music.data_area.data(), out.file.name) != 0;
        else
            ok = copy_spilled_music(out);
    }
    // Complete: an unnamed module takes a name beside its own, registered
    // at once, and keeps it only until the rename.
    FatalSignalHold naming;
    if (ok && out.report.error_flag == 0 && out.file.temp_path.empty()) {
        if (out.files.file_name_unnamed(out.file.handle, out.file.path, out.file.temp_path) == 0) {
            report_error(out.report, at_line(0), kErrCreateFile, out.file.name.c_str());
            ok = false;
        } else {
            out.file.temp_slot = remove_on_signal(host_path(out.file.temp_path).c_str());
        }
    }
    out.files.file_close(out.file.handle);
    if (ok && out.files.last_os_error != 0) {
        report_error(out.report, at_line(0), kErrWriteFile, out.file.name.c_str());
        ok = false;
    }
    out.file.handle = 0;
    if (ok && out.report.error_flag == 0) {
        // A module replaced keeps its permission bits, and stays aside until
        // the run has ended well (an error after this point puts it back).
        out.files.file_copy_mode(out.file.path, out.file.temp_path);
        out.file.backup_path = out.files.file_keep_aside(out.file.path);
        if (!out.file.backup_path.empty())
            out.file.backup_slot = remove_on_signal(host_path(out.file.backup_path).c_str());
        if (out.files.file_rename(out.file.temp_path, out.file.path) == 0) {
            report_error(out.report, at_line(0), kErrCreateFile, out.file.name.c_str());
            out.file.created = false;
            remove_temp(out);
            end_module_file(out);
            return false;
        }
        forget_on_signal(out.file.temp_slot);
        out.file.temp_slot = -1;
        out.file.temp_path.clear();
        out.file.in_place = true;
        return true;
    }
    remove_temp(out);
    return false;
}

}  // namespace melodine
