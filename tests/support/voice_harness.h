// Score lines stored directly in a job's line store, with the output ready,
// so that interpretation can be driven step by step.
#pragma once

#include <string>
#include <vector>

#include "compiler/interpret/characters.h"
#include "compiler/interpret/scheduler.h"
#include "compiler/emit/event_writer.h"
#include "compiler/emit/module_writer.h"
#include "compiler/header/channels.h"
#include "support/test_job.h"

namespace melodine::testing {

struct Event {
    uint32_t tick;
    std::vector<uint8_t> bytes;  // status (running status resolved) and data
    friend bool operator==(const Event&, const Event&) = default;
};

// Lets a failed comparison print the tick in decimal and the bytes in hex.
inline std::ostream& operator<<(std::ostream& os, const Event& e) {
    os << "{" << e.tick << ":";
    for (const uint8_t b : e.bytes) os << " " << std::hex << int(b) << std::dec;
    return os << "}";
}

// Decodes a music block of three-byte channel events and program changes.
inline std::vector<Event> decode(const uint8_t* data, std::size_t size) {
    std::vector<Event> events;
    std::size_t i = 0;
    uint32_t tick = 0;
    uint8_t status = 0;
    while (i < size) {
        // The delta is a variable-length number, seven bits a byte, with the high bit set on all
        // but the last. 81 00 gives (1 << 7) | 0 = 128 ticks.
        uint32_t delta = 0;
        while (i < size && (data[i] & 0x80)) delta = (delta << 7) | (data[i++] & 0x7F);
        if (i >= size) break;
        delta = (delta << 7) | data[i++];
        tick += delta;
        // A byte below 0x80 here is already data, so the previous status stays in force and is
        // written out in full in the event.
        if (i < size && (data[i] & 0x80)) status = data[i++];
        // The first meta event ends decoding, and its length byte is kept as the last byte: FF 2F
        // 00.
        if (status == 0xFF) {
            events.push_back({tick, {0xFF, data[i], data[i + 1]}});
            break;
        }
        // A program change carries one data byte, the other channel events two.
        if ((status & 0xF0) == 0xC0) {
            events.push_back({tick, {status, data[i]}});
            i += 1;
        } else {
            events.push_back({tick, {status, data[i], data[i + 1]}});
            i += 2;
        }
    }
    return events;
}

// Construction goes from stored lines to started voices, an open event buffer and assigned
// channels. After that a test either steps one voice with step_lengths or runs the whole score
// with interpret, and reads the result through events.
class Harness {
public:
    // Lines as in a score file: "M1|..." for voice 1, anything else a header line.
    explicit Harness(const std::vector<std::string>& lines, int level = 0) {
        Job& job = t.job;
        job.report.message_level = static_cast<int16_t>(level);
        job.report.file_name = "SONG.FTM";
        reset_voices(job.music.voices);
        job.lines.start_line_store(job.memory.mem_alloc_units(LineStore::kBlockUnits));
        uint16_t n = 0;
        for (const std::string& line : lines) {
            // store_line gets a writable, terminated copy, with line numbers counted from 1.
            std::vector<char> buffer(line.begin(), line.end());
            buffer.push_back('\0');
            job.lines.store_line(job.report, job.memory, buffer.data(), ++n);
        }
        job.lines.end_line_store();
        start_voices(job.music.voices, job.lines);
        open_event_buffer(job.events, job.memory);
        job.header = module_header_for(job.music.settings);
        ChannelTable channels;
        // Channels are worked out from the stored lines, so the store must be filled and ended by
        // now. The result goes both to the header and to each voice.
        allocate_channels(channels, job.lines, job.report);
        job.header.channel_in_use = channels.in_use();
        for (int v = 0; v < kVoices; ++v) job.music.voices[v].channel = channels.voice_channel[v];
    }
    Job& job() { return t.job; }
    // Voices count from 1 here, so voice(1) is voices[0].
    VoiceState& voice(int n) { return t.job.music.voices[n - 1]; }

    // Runs one voice alone and gives the time each step advanced it.
    std::vector<uint32_t> step_lengths(int n = 1) {
        VoiceState& v = voice(n);
        // read_char is given only the music state, so the voice to advance has to be selected in
        // it.
        t.job.music.current_voice = &v;
        std::vector<uint32_t> lengths;
        // The voice runs until its flags are zero. A step may take several read_char calls, which
        // go on until step_done is set.
        while (v.flags != 0) {
            v.step_done = 0;
            const uint32_t before = v.time;
            while (v.step_done == 0) read_char(t.job.music);
            // Steps that leave the time unchanged are dropped, so the list can be shorter than the
            // number of steps.
            if (v.time != before) lengths.push_back(v.time - before);
        }
        return lengths;
    }
    std::vector<Event> interpret() {
        interpret_score(t.job.music);
        return events();
    }
    // Decoding stops at fill, not at the end of the data area.
    std::vector<Event> events() { return decode(t.job.events.data_area.data(), t.job.events.fill); }
    std::string output() { return t.output(); }

    TestJob t;
};

}  // namespace melodine::testing
