// The header lines before the music: title, composer, remark, tempo, tick
// rate, key, letter notes, channel assignments, instrument directory.
#pragma once

namespace melodine {

struct Job;

void run_dot_commands(Job& job);
void run_dot_command(Job& job, char* text, unsigned line_number);
// Reads a key such as "C", "#F" or "@B": true and the offset in semitones
// above A when valid.
bool parse_key(Job& job, const char* text, int& offset);

}  // namespace melodine
