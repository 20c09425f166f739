/*
 * Runs the header lines one by one through a table that pairs each command name with its handler.
 * run_dot_commands starts from default settings and a module header derived from them, and the
 * handlers then overwrite parts of that ScoreHeader, so a later tempo, key or directory replaces
 * an earlier one while channel assignments add up. A refused tempo, tick rate or key gets a
 * warning and leaves the earlier value. Tempo and tick rate are held in both the settings and the
 * module header and change together.
 */
#include "compiler/header/dot_commands.h"

#include <cstdio>
#include <cstring>

#include "compiler/diag/reporter.h"
#include "compiler/interpret/voices.h"
#include "compiler/read/line_store.h"
#include "compiler/read/text.h"

namespace melodine {
namespace {

// A header line's run: what it builds, the lines (for .CHANNEL), messages.
struct DotRun {
    ScoreHeader& header;
    const LineStore& lines;
    Reporter& report;
};

using Command = void (*)(DotRun&, char*, unsigned);

void dot_line5(DotRun& run, char*, unsigned) { run.header.settings.line5 = true; }
void dot_title(DotRun& run, char* p, unsigned) {
    append_header_text(run.header.module, HeaderText::title, p);
}
void dot_composer(DotRun& run, char* p, unsigned) {
    append_header_text(run.header.module, HeaderText::composer, p);
}
void dot_remark(DotRun& run, char* p, unsigned) {
    append_header_text(run.header.module, HeaderText::remark, p);
}
void dot_channel_line(DotRun& run, char* p, unsigned line) {
    dot_channel(run.header.channels, run.lines, run.report, p, line);
}

// Must run after each change of tempo or tick rate. The fraction is dropped: 96 ticks a second at
// 100 beats a minute give 5760 / 100 = 57. The ranges the two handlers accept keep the divisor
// above zero and the result between 5 (20 ticks, tempo 240) and 170 (128 ticks, tempo 45).
void set_ticks_per_quarter(ScoreHeader& header) {
    header.module.ticks_per_quarter =
        static_cast<uint16_t>(60u * header.settings.tick_rate / header.settings.tempo);
}

void dot_tempo(DotRun& run, char* p, unsigned line) {
    const int32_t t = read_decimal(p);
    if (t < 45 || t > 240) {
        report_warning(run.report, at_line(line), kWarnInvalidTempo);
        return;
    }
    run.header.settings.tempo = run.header.module.tempo = static_cast<uint16_t>(t);
    set_ticks_per_quarter(run.header);
}

void dot_tick(DotRun& run, char* p, unsigned line) {
    const int32_t k = read_decimal(p);
    if (k < 20 || k > 128) {
        report_warning(run.report, at_line(line), kWarnInvalidTick);
        return;
    }
    run.header.settings.tick_rate = run.header.module.ticks_per_second = static_cast<uint16_t>(k);
    set_ticks_per_quarter(run.header);
}

void dot_key(DotRun& run, char* p, unsigned line) {
    to_upper(p);
    int offset = 0;
    if (parse_key(run.report, p, offset, at_line(line)))
        run.header.settings.key_offset = static_cast<int16_t>(offset);
    else
        report_warning(run.report, at_line(line), kWarnInvalidKey);
}

// The assignment makes an owned string, as p points into a line buffer that is gone once the line
// is done.
void dot_tmbpath(DotRun& run, char* p, unsigned) { run.header.instrument_directory = p; }

struct Row {
    const char* name;
    bool needs_parameter;
    Command run;
};

constexpr Row kCommands[] = {
    {"LINE5", false, dot_line5},    {"CHANNEL", true, dot_channel_line},
    {"TITLE", true, dot_title},     {"COMPOSER", true, dot_composer},
    {"REMARK", true, dot_remark},   {"TEMPO", true, dot_tempo},
    {"KEY", true, dot_key},         {"TICK", true, dot_tick},
    {"TMBPATH", true, dot_tmbpath},
};

constexpr int kLetterSemitones[] = {0, 2, 3, 5, 7, 8, 10};  // A to G

}  // namespace

// Writes `offset` only for a valid key: "#F" gives 8 + 1 = 9 and "@A" gives -1, so the offset can
// be negative. An empty text or a lone sign fails at the letter test. Only capitals match, so
// dot_key converts first.
bool parse_key(Reporter& report, const char* text, int& offset, Where where) {
    // A text of three or more characters is refused before its sign is read,
    // so the display shows it whole.
    bool valid = std::strlen(text) < 3;
    const char* p = text;
    if (valid) {
        int accidental = 0;
        if (*p == '@') {
            accidental = -1;
            ++p;
        } else if (*p == '#') {
            accidental = 1;
            ++p;
        }
        if (*p >= 'A' && *p <= 'G')
            offset = kLetterSemitones[*p - 'A'] + accidental;
        else
            valid = false;
    }
    if (report.level_detail()) {
        std::fprintf(report.out, "Key = %s", p);
        if (const VoiceState* v = where.voice)
            std::fprintf(report.out, " (line %u - bar %d)", where.line, v->bar_number);
        std::fputs("\n", report.out);
    }
    return valid;
}

void run_dot_command(ScoreHeader& header, const LineStore& lines, Reporter& report, char* text,
                     unsigned line_number) {
    if (text[0] != '.') {
        report_error(report, at_line(line_number), kErrUnknownLine);
        return;
    }
    char* name = text + 1;
    char* parameter = std::strchr(name, ' ');
    // Cuts the line in two in place, so `text` must be writable. Without a blank, the parameter
    // points at the closing NUL: handlers get an empty string, never a null pointer.
    if (parameter != nullptr)
        *parameter++ = '\0';
    else
        parameter = name + std::strlen(name);
    to_upper(name);
    for (const Row& row : kCommands) {
        if (std::strcmp(row.name, name) != 0) continue;
        if (row.needs_parameter && parameter[0] == '\0') {
            report_error(report, at_line(line_number), kErrParameterMissing, name);
            return;
        }
        DotRun run{header, lines, report};
        row.run(run, parameter, line_number);
        return;
    }
    report_warning(report, at_line(line_number), kWarnUnknownCommand, name);
}

ScoreHeader run_dot_commands(const LineStore& lines, Reporter& report) {
    ScoreHeader header;
    header.module = module_header_for(header.settings);
    if (report.level_on()) std::fputs("\n  [processing dot command]\n", report.out);
    for (LinePos r = lines.first_record(); !r.is_null(); r = lines.next_record(r)) {
        if (LineStore::voice_index(r) != -1) break;
        // Handlers cut and capitalise their text, so they work on a copy and the stored line stays
        // as written. The copy holds at most 159 characters.
        char copy[160];
        std::snprintf(copy, sizeof copy, "%s", lines.text(r));
        run_dot_command(header, lines, report, copy, lines.line_number(r));
    }
    return header;
}

}  // namespace melodine
