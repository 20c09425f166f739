/*
 * Plays a music block by turning its timed events into register writes and rendering the sound
 * between them. render() drives it all: it fetches an event, converts its tick to a frame, renders
 * up to that frame, then lets apply() pass the event to the note, drum and controller methods.
 * These reach the chip through write(), while voices_ and bd_ shadow the key registers so that
 * single bits can be changed. start() leads to playing, the end of the track or damage to
 * releasing, stop() or an overlong release to fading, and both end in finished. Instruments and
 * clock outlast start(), so they are set before it.
 */
#include "player/sequencer.h"

#include "format/ork_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fm {

namespace {

// Operator slot offsets of the modulator of each chip channel; the carrier
// is 3 further on.
constexpr uint8_t kModulatorSlot[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

// The five rhythm sounds, in the order of channels 11..15: bass drum, snare
// drum, tom-tom, top cymbal, hi-hat. Slot is the operator that sounds,
// chip channel the one whose frequency it takes.
struct DrumSlot {
    uint8_t bit;
    uint8_t slot;
    uint8_t chip_channel;
};
// Channel 7 has its modulator at slot 17 (0x11) and its carrier at 0x14. Snare drum and hi-hat
// therefore share one frequency and one pan setting, as tom-tom and cymbal do on channel 8: the
// last one struck decides for both.
constexpr DrumSlot kDrums[5] = {
    {0x10, 0x10, 6},  // bass drum: both operators of channel 6
    {0x08, 0x14, 7},  // snare drum: carrier of channel 7
    {0x04, 0x12, 8},  // tom-tom: modulator of channel 8
    {0x02, 0x15, 8},  // top cymbal: carrier of channel 8
    {0x01, 0x11, 7},  // hi-hat: modulator of channel 7
};
constexpr int kFirstDrumChannel = 11;
constexpr uint8_t kRhythmOn = 0x20;
constexpr uint8_t kKeyOn = 0x20;

constexpr int kMarker = ork::kMarkerController, kMode = ork::kModeController, kSides = ork::kSidesController;
// How often the release checks whether the sound has died away.
constexpr std::size_t kReleaseCheckFrames = 64;

// 12429 / 298295 is 49716 / 1193180 in lowest terms.
constexpr uint64_t kRateNum = 12429, kRateDen = 298295;

}  // namespace

// Bytes 0 to 9 are modulator and carrier pairs in the order load_operator() reads them; byte 10
// goes to register 0xC0 of the channel. The sequencer does not read the last five.
const RegisterSet kDefaultRegisterSet = {
    0x21, 0x21,  // sustained, multiple 1
    0x2A, 0x00,  // a little modulation, carrier at full level
    0xF2, 0xF1,  // fast attack, slow decay
    0x17, 0x17,  // sustain level 1, release 7
    0x00, 0x00,  // sine
    0x00,        // no feedback, frequency modulation
    0,    0,    0, 0, 0,
};

const RegisterSet kDefaultDrumSet = {
    0x01, 0x01,  // not sustained, multiple 1
    0x00, 0x00,  // full level
    0xF7, 0xF7,  // fast attack, quick decay
    0xF7, 0xF7,  // decay to nothing, quick release
    0x00, 0x00, 0x00, 0, 0, 0, 0, 0,
};

// A rate of 0, or one above kTimerHz, gives divisor 0, which the tick functions take as 65536, the
// slowest clock.
uint32_t divisor_for_tick_rate(uint32_t ticks_per_second) {
    return ticks_per_second == 0 ? 0 : kTimerHz / ticks_per_second;
}

// Counts from tick 0 each time, so rounding errors do not add up from event to event. With divisor
// 12428, tick 96 falls in frame 49712, four short of a full second.
uint64_t tick_to_frame(uint64_t tick, uint32_t divisor) {
    const uint64_t d = divisor == 0 ? 65536 : std::min<uint32_t>(divisor, 65536);
    const uint64_t num = d * kRateNum;
    // Split so that nothing overflows: r * num stays below 2^48.
    const uint64_t q = tick / kRateDen, r = tick % kRateDen;
    // The whole multiples of kRateDen divide out exactly, so only the part from r is rounded down.
    return q * num + r * num / kRateDen;
}

double tick_to_seconds(uint64_t tick, uint32_t divisor) {
    const double d = divisor == 0 ? 65536.0 : std::min<uint32_t>(divisor, 65536);
    return static_cast<double>(tick) * d / kTimerHz;
}

// Note 69 needs an F-number of 1160 in block 3, which is too large, and 580 in block 4, so it gets
// {580, 4}.
Pitch note_pitch(int note) {
    const double freq = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    // The lowest block that still holds the F-number gives the most
    // precision; block 0 is passed over, since there the chip drops the
    // F-number's lowest bit.
    for (int block = 1; block < 8; ++block) {
        const long f = std::lround(freq * std::ldexp(1.0, 20 - block) / Synth::kSampleRate);
        if (f <= 1023) return {static_cast<uint16_t>(f), static_cast<uint8_t>(block)};
    }
    // Notes from 115 up end here and all sound at the same pitch, about 6208 Hz.
    return {1023, 7};  // above the chip's range
}

// Velocity 64 gives 16 steps, about 12 dB. Velocity 1 gives 112, more than the level field holds;
// load_operator() limits the sum. Velocities of 0 and below are caught first, as the logarithm has
// no value there.
int velocity_attenuation(int velocity) {
    if (velocity >= 127) return 0;
    if (velocity <= 0) return 63;
    return static_cast<int>(std::lround(40.0 * std::log10(127.0 / velocity) / 0.75));
}

Sequencer::Sequencer() { init_chip(); }

void Sequencer::write(uint8_t reg, uint8_t value) {
    synth_.write(reg, value);
    if (write_hook_) write_hook_(frame_, reg, value);
}

void Sequencer::pan(int chip_channel, bool left, bool right) {
    synth_.set_pan(chip_channel, left, right);
    if (pan_hook_) pan_hook_(frame_, chip_channel, left, right);
}

// Callers set frame_ to 0 first, so that the write hook reports these writes at frame 0. The pans
// go straight to the synthesizer and do not reach the pan hook. Clearing channels_ also puts every
// channel back on the default set.
void Sequencer::init_chip() {
    synth_.reset();
    write(0x01, 0x20);  // waveform select enable
    write(0x08, 0x00);
    write(0xBD, 0x00);
    for (int v = 0; v < 9; ++v) synth_.set_pan(v, true, true);
    voices_ = {};
    channels_ = {};
    drums_ = {};
    percussion_ = false;
    bd_ = 0;
    order_ = 0;
}

void Sequencer::reset() {
    state_ = State::idle;
    status_ = 0;
    reader_ = EventReader(nullptr, 0);
    have_pending_ = false;
    instruments_.clear();
    divisor_ = ork::kDefaultDivisor;
    frame_ = 0;
    error_.clear();
    init_chip();
}

void Sequencer::set_instruments(const RegisterSet* sets, std::size_t count) {
    instruments_.assign(sets, sets + count);
}

// The sets lie packed, 16 bytes each: set 2 starts at byte 32. The caller must provide 16 * count
// bytes.
void Sequencer::set_instruments(const uint8_t* sets, std::size_t count) {
    instruments_.resize(count);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(instruments_[i].data(), sets + 16 * i, 16);
}

// Belongs before start(): frames are counted from tick 0, so a change during play places later
// events as if the new clock had run from the beginning.
void Sequencer::set_clock(uint32_t divisor) { divisor_ = divisor; }

void Sequencer::start(const uint8_t* music, std::size_t size) {
    frame_ = 0;
    init_chip();
    reader_ = EventReader(music, size);
    have_pending_ = false;
    error_.clear();
    state_ = State::playing;
    status_ = 0xFF;
}

// A fade already under way is not restarted, so repeated calls cannot prolong the sound. Unlike
// the end of a track, which keeps the status until finish(), this clears it at once.
void Sequencer::stop() {
    if (state_ == State::idle || state_ == State::finished) {
        status_ = 0;
        return;
    }
    status_ = 0;
    reader_ = EventReader(nullptr, 0);  // the block is not touched again
    have_pending_ = false;
    key_off_all();
    if (state_ != State::fading) begin_fade();
}

// The reference may point into instruments_, so it holds only until the sets are replaced or
// dropped.
const RegisterSet& Sequencer::register_set(int channel, const RegisterSet& fallback) const {
    const int p = channels_[channel].program;
    if (p >= 0 && static_cast<std::size_t>(p) < instruments_.size()) return instruments_[p];
    return fallback;
}

// One operator from half `half` (0 modulator, 1 carrier) of a register set,
// `attenuation` steps quieter than the set says.
void Sequencer::load_operator(int slot, const RegisterSet& set, int half, int attenuation) {
    const uint8_t level = set[2 + half];
    // Limited to 63 so that the sum cannot spill into the top two bits, which are kept as they
    // are. Level 0x50 with 16 steps more becomes 0x60.
    const int tl = std::min(63, (level & 0x3F) + attenuation);
    write(static_cast<uint8_t>(0x20 + slot), set[0 + half]);
    write(static_cast<uint8_t>(0x40 + slot), static_cast<uint8_t>((level & 0xC0) | tl));
    write(static_cast<uint8_t>(0x60 + slot), set[4 + half]);
    write(static_cast<uint8_t>(0x80 + slot), set[6 + half]);
    write(static_cast<uint8_t>(0xE0 + slot), set[8 + half]);
}

// Only the key bit falls; block and F-number stay, so the note dies away at its own pitch. The new
// order value makes this the voice silent for the shortest time, hence the last free one to be
// reused.
void Sequencer::key_off_voice(int v) {
    Voice& voice = voices_[v];
    voice.b0 &= static_cast<uint8_t>(~kKeyOn);
    write(static_cast<uint8_t>(0xB0 + v), voice.b0);
    voice.keyed = false;
    voice.order = ++order_;
}

void Sequencer::key_off_all() {
    for (int v = 0; v < 9; ++v)
        if (voices_[v].keyed) key_off_voice(v);
    for (Drum& d : drums_) d.keyed = false;
    // Drops the five drum bits but leaves the rhythm bit, so percussion mode survives.
    if (bd_ & 0x1F) {
        bd_ &= static_cast<uint8_t>(~0x1F);
        write(0xBD, bd_);
    }
}

void Sequencer::note_on(int channel, int note, int velocity) {
    if (percussion_ && channel >= kFirstDrumChannel) {
        drum_on(channel - kFirstDrumChannel, channel, note, velocity);
        return;
    }
    // The same note again on the same channel strikes its own voice anew;
    // otherwise a free voice, the one silent longest; otherwise the voice
    // holding the oldest note.
    int v = -1;
    for (int i = 0; i < pool_size(); ++i)
        if (voices_[i].keyed && voices_[i].channel == channel && voices_[i].note == note) v = i;
    if (v < 0) {
        // Unused voices all have order 0, so the lowest number is taken first.
        for (int i = 0; i < pool_size(); ++i)
            if (!voices_[i].keyed && (v < 0 || voices_[i].order < voices_[v].order)) v = i;
    }
    if (v < 0) {
        v = 0;
        for (int i = 1; i < pool_size(); ++i)
            if (voices_[i].order < voices_[v].order) v = i;
    }
    // The chip starts an attack when the key bit rises, so a voice still held must be released
    // before it is struck again.
    if (voices_[v].keyed) key_off_voice(v);

    const RegisterSet& set = register_set(channel, kDefaultRegisterSet);
    const int att = velocity_attenuation(velocity);
    // In additive mode both operators are heard and both follow the velocity. Otherwise the
    // modulator's level shapes the timbre, so only the carrier is made quieter.
    const bool additive = set[10] & 0x01;
    load_operator(kModulatorSlot[v], set, 0, additive ? att : 0);
    load_operator(kModulatorSlot[v] + 3, set, 1, att);
    write(static_cast<uint8_t>(0xC0 + v), set[10]);
    pan(v, channels_[channel].left, channels_[channel].right);

    const Pitch p = note_pitch(note);
    Voice& voice = voices_[v];
    voice.keyed = true;
    voice.channel = static_cast<uint8_t>(channel);
    voice.note = static_cast<uint8_t>(note);
    voice.order = ++order_;
    // Note 69, F-number 580 (0x244) in block 4, gives 0x44 for register 0xA0 and 0x32 here. This
    // register is written last, because its key bit starts the note with everything else in place.
    voice.b0 = static_cast<uint8_t>(kKeyOn | (p.block << 2) | (p.fnum >> 8));
    write(static_cast<uint8_t>(0xA0 + v), static_cast<uint8_t>(p.fnum & 0xFF));
    write(static_cast<uint8_t>(0xB0 + v), voice.b0);
}

void Sequencer::drum_on(int drum, int channel, int note, int velocity) {
    const DrumSlot& d = kDrums[drum];
    // The bit has to fall before it rises again below, or a drum still held would not be struck
    // anew.
    if (bd_ & d.bit) {
        bd_ &= static_cast<uint8_t>(~d.bit);
        write(0xBD, bd_);
    }
    const RegisterSet& set = register_set(channel, kDefaultDrumSet);
    const int att = velocity_attenuation(velocity);
    if (drum == 0) {
        const bool additive = set[10] & 0x01;
        load_operator(d.slot, set, 0, additive ? att : 0);
        load_operator(d.slot + 3, set, 1, att);
        write(0xC0 + 6, set[10]);
    } else {
        // A one-operator sound: the modulator half of the set.
        load_operator(d.slot, set, 0, att);
    }
    const Pitch p = note_pitch(note);
    write(static_cast<uint8_t>(0xA0 + d.chip_channel), static_cast<uint8_t>(p.fnum & 0xFF));
    // The key bit stays clear: drums are keyed through register 0xBD, and this only sets their
    // pitch.
    write(static_cast<uint8_t>(0xB0 + d.chip_channel), static_cast<uint8_t>((p.block << 2) | (p.fnum >> 8)));
    pan(d.chip_channel, channels_[channel].left, channels_[channel].right);
    drums_[drum] = {true, static_cast<uint8_t>(note)};
    bd_ |= d.bit;
    write(0xBD, bd_);
}

void Sequencer::note_off(int channel, int note) {
    if (percussion_ && channel >= kFirstDrumChannel) {
        Drum& drum = drums_[channel - kFirstDrumChannel];
        const uint8_t bit = kDrums[channel - kFirstDrumChannel].bit;
        // A drum plays one note at a time. If 36 is followed by 38, a late note-off for 36 is
        // ignored and 38 goes on.
        if (drum.keyed && drum.note == note) {
            drum.keyed = false;
            bd_ &= static_cast<uint8_t>(~bit);
            write(0xBD, bd_);
        }
        return;
    }
    int v = -1;
    for (int i = 0; i < pool_size(); ++i) {
        const Voice& voice = voices_[i];
        if (voice.keyed && voice.channel == channel && voice.note == note &&
            (v < 0 || voice.order < voices_[v].order))
            v = i;
    }
    if (v >= 0) key_off_voice(v);
}

void Sequencer::set_percussion(bool on) {
    if (on == percussion_) return;
    percussion_ = on;
    if (on) {
        // These voices leave the pool, so note_off() would no longer find them; notes held there
        // are released now.
        for (int v = 6; v < 9; ++v)
            if (voices_[v].keyed) key_off_voice(v);
        bd_ = kRhythmOn;
    } else {
        drums_ = {};
        bd_ = 0;
    }
    write(0xBD, bd_);
}

void Sequencer::controller(int channel, int number, int value) {
    switch (number) {
        case kMarker:
            // 0 would read as "ended" to whoever watches the status byte.
            if (value != 0) status_ = static_cast<uint8_t>(value);
            break;
        case kMode:
            if (value == 0 || value == 1) set_percussion(value == 1);
            break;
        case kSides: {
            Channel& c = channels_[channel];
            // Bit 0x40 picks the side and 0x20 switches it: 0x60 is left on, 0x40 left off, 0x20
            // right on, 0 right off.
            if (value & 0x40)
                c.left = value & 0x20;
            else
                c.right = value & 0x20;
            // Voices already released are included, so a dying note moves with its channel.
            for (int v = 0; v < pool_size(); ++v)
                if (voices_[v].channel == channel) pan(v, c.left, c.right);
            if (percussion_ && channel >= kFirstDrumChannel)
                pan(kDrums[channel - kFirstDrumChannel].chip_channel, c.left, c.right);
            break;
        }
        default: break;
    }
}

void Sequencer::apply(const Event& e) {
    using K = Event::Kind;
    switch (e.kind) {
        case K::note_on:
            if (e.data2 == 0)
                note_off(e.channel, e.data1);
            else
                note_on(e.channel, e.data1, std::min<int>(e.data2, 127));
            break;
        case K::note_off: note_off(e.channel, e.data1); break;
        case K::controller: controller(e.channel, e.data1, e.data2); break;
        case K::program_change: channels_[e.channel].program = e.data1; break;
        case K::end_of_track: begin_release(); break;
        default: break;  // pressure, pitch bend, sysex, other meta events
    }
}

// Finishes at once if nothing sounds, so no silent frames are added at the end.
void Sequencer::begin_release() {
    reader_ = EventReader(nullptr, 0);
    have_pending_ = false;
    key_off_all();
    state_ = State::releasing;
    release_start_ = frame_;
    if (!synth_.sounding()) finish();
}

void Sequencer::begin_fade() {
    state_ = State::fading;
    fade_start_ = frame_;
}

void Sequencer::finish() {
    state_ = State::finished;
    status_ = 0;
}

std::size_t Sequencer::render(int16_t* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        // Applies every event due by now, several in the same frame if need be. An event still
        // ahead stays in pending_, even across calls.
        while (state_ == State::playing) {
            if (!have_pending_) {
                const EventReader::Result r = reader_.next(pending_);
                if (r != EventReader::Result::event) {
                    if (r == EventReader::Result::damaged) error_ = reader_.error();
                    begin_release();
                    break;
                }
                have_pending_ = true;
                pending_frame_ = tick_to_frame(pending_.tick, divisor_);
            }
            if (pending_frame_ > frame_) break;
            have_pending_ = false;
            apply(pending_);
        }
        if (state_ == State::idle || state_ == State::finished) break;

        std::size_t chunk = frames - done;
        if (state_ == State::playing) {
            // The pending event lies ahead of frame_ here, so the chunk is at least one frame and
            // the loop advances.
            chunk = static_cast<std::size_t>(std::min<uint64_t>(chunk, pending_frame_ - frame_));
        } else if (state_ == State::releasing) {
            // The fade starts early enough to end exactly at the release limit.
            const uint64_t fade_at = release_start_ + kReleaseLimitFrames - kFadeFrames;
            chunk = std::min(chunk, kReleaseCheckFrames);
            chunk = static_cast<std::size_t>(std::min<uint64_t>(chunk, fade_at - frame_));
        } else {  // fading
            chunk = static_cast<std::size_t>(std::min<uint64_t>(chunk, fade_start_ + kFadeFrames - frame_));
        }

        int16_t* block = out + 2 * done;
        synth_.render_stereo(block, chunk);
        if (state_ == State::fading) {
            for (std::size_t i = 0; i < chunk; ++i) {
                // Runs from kFadeFrames down to 1, so the first frame keeps its full level;
                // halfway, a sample of 1000 becomes 500.
                const int left = static_cast<int>(fade_start_ + kFadeFrames - (frame_ + i));
                for (int s = 0; s < 2; ++s)
                    block[2 * i + s] = static_cast<int16_t>(block[2 * i + s] * left / kFadeFrames);
            }
        }
        frame_ += chunk;
        done += chunk;

        if (state_ == State::releasing) {
            if (!synth_.sounding())
                finish();
            else if (frame_ >= release_start_ + kReleaseLimitFrames - kFadeFrames)
                begin_fade();
        } else if (state_ == State::fading && frame_ >= fade_start_ + kFadeFrames) {
            finish();
        }
    }
    return done;
}

}  // namespace fm
