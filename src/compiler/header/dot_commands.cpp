#include "compiler/header/dot_commands.h"

#include <cstdio>
#include <cstring>

#include "compiler/job.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/emit/module_writer.h"
#include "compiler/header/channels.h"
#include "compiler/read/text.h"

namespace melodine {
namespace {

using Command = void (*)(Job&, char*, unsigned);

void dot_line5(Job& job, char*, unsigned) { job.settings.line5 = true; }
void dot_title(Job& job, char* p, unsigned) { append_header_text(job, HeaderText::title, p); }
void dot_composer(Job& job, char* p, unsigned) { append_header_text(job, HeaderText::composer, p); }
void dot_remark(Job& job, char* p, unsigned) { append_header_text(job, HeaderText::remark, p); }

void set_ticks_per_quarter(Job& job) {
    job.header.ticks_per_quarter = static_cast<uint16_t>(60u * job.settings.tick_rate / job.settings.tempo);
}

void dot_tempo(Job& job, char* p, unsigned line) {
    const int32_t t = read_decimal(p);
    if (t < 45 || t > 240) {
        report_warning(job.report, at_line(line), kWarnInvalidTempo);
        return;
    }
    job.settings.tempo = job.header.tempo = static_cast<uint16_t>(t);
    set_ticks_per_quarter(job);
}

void dot_tick(Job& job, char* p, unsigned line) {
    const int32_t k = read_decimal(p);
    if (k < 20 || k > 128) {
        report_warning(job.report, at_line(line), kWarnInvalidTick);
        return;
    }
    job.settings.tick_rate = job.header.ticks_per_second = static_cast<uint16_t>(k);
    set_ticks_per_quarter(job);
}

void dot_key(Job& job, char* p, unsigned line) {
    to_upper(p);
    int offset = 0;
    if (parse_key(job, p, offset))
        job.settings.key_offset = static_cast<int16_t>(offset);
    else
        report_warning(job.report, at_line(line), kWarnInvalidKey);
}

void dot_tmbpath(Job& job, char* p, unsigned) { job.bank.directory = p; }

struct Row {
    const char* name;
    bool needs_parameter;
    Command run;
};

constexpr Row kCommands[] = {
    {"LINE5", false, dot_line5},      {"CHANNEL", true, dot_channel}, {"TITLE", true, dot_title},
    {"COMPOSER", true, dot_composer}, {"REMARK", true, dot_remark},   {"TEMPO", true, dot_tempo},
    {"KEY", true, dot_key},           {"TICK", true, dot_tick},       {"TMBPATH", true, dot_tmbpath},
};

constexpr int kLetterSemitones[] = {0, 2, 3, 5, 7, 8, 10};  // A to G

}  // namespace

bool parse_key(Job& job, const char* text, int& offset) {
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
    if (job.report.level_detail()) {
        std::fprintf(job.report.out, "Key = %s", p);
        if (const VoiceState* v = job.current_voice)
            std::fprintf(job.report.out, " (line %u - bar %d)", voice_line(job), v->bar_number);
        std::fputs("\n", job.report.out);
    }
    return valid;
}

void run_dot_command(Job& job, char* text, unsigned line_number) {
    if (text[0] != '.') {
        report_error(job.report, at_line(line_number), kErrUnknownLine);
        return;
    }
    char* name = text + 1;
    char* parameter = std::strchr(name, ' ');
    if (parameter != nullptr)
        *parameter++ = '\0';
    else
        parameter = name + std::strlen(name);
    to_upper(name);
    for (const Row& row : kCommands) {
        if (std::strcmp(row.name, name) != 0) continue;
        if (row.needs_parameter && parameter[0] == '\0') {
            report_error(job.report, at_line(line_number), kErrParameterMissing, name);
            return;
        }
        row.run(job, parameter, line_number);
        return;
    }
    report_warning(job.report, at_line(line_number), kWarnUnknownCommand, name);
}

void run_dot_commands(Job& job) {
    if (job.report.level_on()) std::fputs("\n  [processing dot command]\n", job.report.out);
    for (LinePos r = job.lines.first_record(); !r.is_null(); r = job.lines.next_record(r)) {
        if (LineStore::voice_index(r) != -1) break;
        char copy[160];
        std::snprintf(copy, sizeof copy, "%s", job.lines.text(r));
        run_dot_command(job, copy, job.lines.line_number(r));
    }
}

}  // namespace melodine
