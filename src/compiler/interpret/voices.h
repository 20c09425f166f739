// One record per voice: where it reads, what it sounds, its time, its bar and
// its dynamics.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/read/line_pos.h"

namespace melodine {

class LineStore;

constexpr int kVoices = 16;
constexpr uint8_t kNoChannel = 255;

// flags
constexpr uint8_t kHasMusic = 1;
constexpr uint8_t kStarted = 2;

// tie_state
constexpr uint8_t kTieNone = 0;
constexpr uint8_t kTied = 1;  // '^'
constexpr uint8_t kHeld = 2;  // '-'

// What the last scan for a group's end found, so that the notes of a group
// whose end is far off (or missing) do not scan for it again each: from
// `from` up to `until` (the end's mark; null: the end of the voice) the
// first end is the same, and so is the line the scan leaves current.
struct GroupScan {
    LinePos from;  // null: nothing known
    LinePos until;
    LinePos line;
    int16_t duration = 0;
};

struct VoiceState {
    uint8_t channel = kNoChannel;
    uint8_t flags = 0;
    uint8_t voice_index = 0;
    LinePos cursor;        // next character to read; null = end of voice
    LinePos current_line;  // record of the line holding the cursor (or the latest look-ahead)
    std::array<int8_t, 7> accidentals{};
    int8_t velocity = 64;
    int8_t target_velocity = 64;
    int8_t velocity_step = 5;
    uint8_t last_note = 0;
    int8_t octave = 3;
    uint8_t note_on = 0;
    uint8_t tie_state = kTieNone;
    uint8_t sounding = 0;
    uint8_t step_done = 0;
    uint64_t time = 0;       // time units since the start or the last tempo change
    int16_t duration = 0;    // of the current note group; 0 = work it out
    int16_t bar_number = 1;  // within the current line
    int32_t voice_bar = 1;   // within the voice, from the start of the piece
    uint16_t bar_time = 0;
    int16_t bar_check = -1;  // -1 compare at the next bar line, 0 skip once
    GroupScan group_scan;
};

using VoiceTable = std::array<VoiceState, kVoices>;

void reset_voices(VoiceTable& voices);
// Each voice with music starts at its first line.
void start_voices(VoiceTable& voices, const LineStore& lines);

}  // namespace melodine
