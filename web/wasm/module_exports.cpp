// What the page does with a finished module: the WAV and MIDI downloads,
// the piano roll, and a render of a given length.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "player/driver.h"
#include "modules/midi_export.h"
#include "modules/module_listing.h"
#include "modules/piano_roll.h"
#include "player/sequencer.h"
#include "synth/synth.h"
#include "out_buffer.h"
#include "playback.h"
#include "samples.h"
#include "wav_image.h"

namespace {

// Copies the range, so the result no longer depends on the caller's memory.
std::vector<uint8_t> bytes_of(const uint8_t* data, std::size_t size) { return {data, data + size}; }

// 1 with the message in the out buffer.
int failed(const std::string& error) {
    web::set_out(error);
    return 1;
}

// Nine significant digits keep whole numbers exact up to 999999999; larger ones are rounded and
// may come out with an exponent, as 1.23456789e+09, which JSON still reads as a number.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int mw_module_wav(const uint8_t* data, std::size_t size) {
    std::vector<int16_t> samples;
    std::string error;
    if (!web::render_all(bytes_of(data, size), samples, error)) return failed(error);
    web::set_out(web::wav_image(samples, 2, fm::Synth::kSampleRate));
    return 0;
}

EMSCRIPTEN_KEEPALIVE int mw_module_midi(const uint8_t* data, std::size_t size) {
    fm::OrkModule module;
    std::string error;
    if (!fm::parse_module(bytes_of(data, size), module, error)) return failed(error);
    fm::MidiFile midi;
    if (!fm::export_midi(module, midi, error)) return failed(error);
    web::set_out(std::move(midi.bytes));
    return 0;
}

// The roll's SVG, then a line of JSON saying where its time axis lies.
// `bars` holds `bar_count` pairs of a bar's number and its tick (the
// compile's grid); with none, the roll draws a bar every four quarters.
EMSCRIPTEN_KEEPALIVE int mw_module_roll(const uint8_t* data, std::size_t size, const char* name,
                                        std::size_t name_size, const uint32_t* bars, std::size_t bar_count) {
    fm::ModuleContents contents;
    std::string error;
    if (!fm::read_module_contents(bytes_of(data, size), contents, error)) return failed(error);
    std::vector<fm::RollBar> written;
    for (std::size_t i = 0; i < bar_count; ++i)
        written.push_back({static_cast<int>(bars[2 * i]), uint64_t{bars[2 * i + 1]}});
    const std::string svg = fm::piano_roll_svg(contents, std::string(name, name_size), 0, UINT64_MAX,
                                               bar_count > 0 ? &written : nullptr);
    const fm::RollLayout layout = fm::roll_layout(contents.module.ticks_per_second, 0, contents.end_tick,
                                                  fm::note_spans(contents.events, contents.end_tick));
    const uint32_t divisor = fm::divisor_for_tick_rate(contents.module.ticks_per_second);
    std::string json = "{\"left\":" + number(fm::RollLayout::kLeft);
    json += ",\"pixelsPerSecond\":" + number(layout.pixels_per_second);
    json += ",\"top\":" + number(fm::RollLayout::kPlotTop);
    json += ",\"bottom\":" + number(layout.plot_bottom());
    json += ",\"width\":" + number(layout.width);
    json += ",\"ticksPerSecond\":" + number(contents.module.ticks_per_second);
    json += ",\"secondsPerTick\":" + number(layout.seconds_per_tick);
    json += ",\"divisor\":" + number(divisor);
    json += ",\"endTick\":" + number(static_cast<double>(contents.end_tick)) + "}";
    web::set_out(svg + json);
    return 0;
}

// `frames` frames from the start, both sides one after the other as
// floats; silence after the sound has ended.
EMSCRIPTEN_KEEPALIVE int mw_module_render(const uint8_t* data, std::size_t size, std::size_t frames) {
    web::Playback playback;
    std::string error;
    if (!playback.load(bytes_of(data, size), 0, error)) return failed(error);
    std::vector<int16_t> block(2 * fm::Driver::kBlockFrames);
    // Left takes the first `frames` floats and right the rest. Starting from zeros is what gives
    // silence when the music ends early.
    std::vector<float> planes(2 * frames, 0.0f);
    for (std::size_t done = 0; done < frames && !playback.finished();) {
        // The last block is cut to what is left, so the planes are never overrun: with 100 frames
        // still to fill, at most 100 are asked for.
        const std::size_t want = std::min(fm::Driver::kBlockFrames, frames - done);
        const std::size_t n = playback.render(block.data(), want);
        web::to_planes(block.data(), n, planes.data() + done, planes.data() + frames + done);
        // Advances by the frames actually rendered, which keeps both planes free of gaps when a
        // block comes back short.
        done += n;
    }
    // The out buffer takes bytes, so the floats are copied as they lie in memory, eight bytes a
    // frame: 1000 frames give 8000 bytes, with the right side starting at byte 4000.
    std::vector<uint8_t> bytes(planes.size() * sizeof(float));
    std::copy_n(reinterpret_cast<const uint8_t*>(planes.data()), bytes.size(), bytes.begin());
    web::set_out(std::move(bytes));
    return 0;
}

}  // extern "C"
