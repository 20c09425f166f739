/*
 * Turns a compile's music into one flat run of bytes and back. pack_music pushes each field
 * through a Writer, and unpack_music pulls them out through a Reader. The bytes carry no tags or
 * field names, so the two functions must name the same fields in the same order and with the same
 * signedness. Lists go out as a count followed by their items. A failed read is remembered in the
 * Reader, which lets unpack_music check for damage at a few points instead of after every field.
 */
#include "music_record.h"

#include <string>

namespace web {

namespace {

// Numbers as LEB128 (signed ones zig-zagged), strings as a length and bytes.
class Writer {
public:
    // Low seven bits go first, and the top bit of a byte says more follow: 300 becomes AC 02. The
    // test comes after the push so that zero still writes one byte.
    void number(uint64_t v) {
        do {
            const auto byte = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
            out.push_back(v ? byte | 0x80 : byte);
        } while (v);
    }
    // The sign moves to the lowest bit so small negatives stay short: 0, -1, 1, -2 become 0, 1, 2,
    // 3.
    void signed_number(int64_t v) {
        number((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
    }
    void text(const std::string& s) {
        number(s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> out;
};

// Reads what Writer wrote. After the first failure every number is 0 and every text is empty, so
// callers may go on reading and ask ok() later.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t number() {
        uint64_t v = 0;
        // Ten groups of seven bits cover 64; a tenth byte that still announces another is a
        // failure.
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= bytes_.size()) return fail();
            const uint8_t byte = bytes_[at_++];
            v |= uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80)) return v;
        }
        return fail();
    }
    int64_t signed_number() {
        const uint64_t v = number();
        // Undoes the zig-zag: 3 gives 1 ^ -1, which is -2.
        return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
    }
    std::string text() {
        const uint64_t n = number();
        // Compares with the bytes left rather than adding n to at_, since a huge n could wrap the
        // sum.
        if (n > bytes_.size() - at_) {
            fail();
            return {};
        }
        std::string s(bytes_.begin() + static_cast<long>(at_), bytes_.begin() + static_cast<long>(at_ + n));
        at_ += n;
        return s;
    }
    bool ok() const { return ok_; }

private:
    uint64_t fail() {
        ok_ = false;
        // Moving to the end makes all later reads fail too.
        at_ = bytes_.size();
        return 0;
    }
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

// A field added here needs its matching read at the same place in unpack_music.
std::vector<uint8_t> pack_music(const melodine::ScoreMusic& m) {
    Writer w;
    for (const uint64_t v : {uint64_t{m.tick_rate}, uint64_t{m.tempo}, m.end}) w.number(v);
    for (const int v : {m.key_offset, m.beats, m.beat_unit}) w.signed_number(v);
    for (const std::string* s : {&m.key_text, &m.title, &m.composer, &m.remark}) w.text(*s);
    w.number(m.voice_channels.size());
    for (const int c : m.voice_channels) w.signed_number(c);
    w.number(m.notes.size());
    for (const melodine::ScoreNote& n : m.notes)
        for (const uint64_t v : {uint64_t{n.voice}, uint64_t{n.channel}, uint64_t{n.line}, uint64_t{n.column},
                                 n.start, uint64_t{n.length}, uint64_t{n.pitch}, uint64_t{n.velocity}})
            w.number(v);
    w.number(m.changes.size());
    for (const melodine::ScoreChange& c : m.changes) {
        for (const uint64_t v :
             {uint64_t(c.kind), uint64_t{c.voice}, c.time, uint64_t{c.line}, uint64_t{c.column}})
            w.number(v);
        w.signed_number(c.value);
        w.signed_number(c.value2);
        w.text(c.text);
    }
    w.number(m.grid.size());
    for (const melodine::ScoreBar& b : m.grid) {
        for (const uint64_t v : {uint64_t{b.voice}, b.start, uint64_t{b.length}, uint64_t{b.nominal},
                                 uint64_t{b.beats}, uint64_t{b.beat_unit}})
            w.number(v);
        w.signed_number(b.number);
    }
    // The move is needed because w.out is a member; returning it plainly would copy.
    return std::move(w.out);
}

// Notes, changes and bars are appended, so m should come in with those lists empty. On false, m
// holds whatever was read up to the failure, with zeros after it.
bool unpack_music(std::span<const uint8_t> bytes, melodine::ScoreMusic& m) {
    Reader r(bytes);
    m.tick_rate = static_cast<uint16_t>(r.number());
    m.tempo = static_cast<uint16_t>(r.number());
    m.end = r.number();
    m.key_offset = static_cast<int>(r.signed_number());
    m.beats = static_cast<int>(r.signed_number());
    m.beat_unit = static_cast<int>(r.signed_number());
    for (std::string* s : {&m.key_text, &m.title, &m.composer, &m.remark}) *s = r.text();
    // The cap keeps a damaged count from sizing the list beyond 16.
    m.voice_channels.resize(r.ok() ? std::min<uint64_t>(r.number(), 16) : 0);
    for (int& c : m.voice_channels) c = static_cast<int>(r.signed_number());
    const uint64_t notes = r.number();
    // Checking ok() each round ends the loop at the first failed read, however large the count
    // claims to be.
    for (uint64_t i = 0; i < notes && r.ok(); ++i) {
        melodine::ScoreNote n;
        n.voice = static_cast<uint8_t>(r.number());
        n.channel = static_cast<uint8_t>(r.number());
        n.line = static_cast<uint32_t>(r.number());
        n.column = static_cast<uint32_t>(r.number());
        n.start = r.number();
        n.length = static_cast<uint32_t>(r.number());
        n.pitch = static_cast<uint8_t>(r.number());
        n.velocity = static_cast<uint8_t>(r.number());
        m.notes.push_back(n);
    }
    const uint64_t changes = r.number();
    for (uint64_t i = 0; i < changes && r.ok(); ++i) {
        melodine::ScoreChange c;
        c.kind = static_cast<melodine::ScoreChange::Kind>(r.number());
        c.voice = static_cast<uint8_t>(r.number());
        c.time = r.number();
        c.line = static_cast<uint32_t>(r.number());
        c.column = static_cast<uint32_t>(r.number());
        c.value = static_cast<int>(r.signed_number());
        c.value2 = static_cast<int>(r.signed_number());
        c.text = r.text();
        m.changes.push_back(std::move(c));
    }
    const uint64_t bars = r.number();
    for (uint64_t i = 0; i < bars && r.ok(); ++i) {
        melodine::ScoreBar b;
        b.voice = static_cast<uint8_t>(r.number());
        b.start = r.number();
        b.length = static_cast<uint32_t>(r.number());
        b.nominal = static_cast<uint32_t>(r.number());
        b.beats = static_cast<uint8_t>(r.number());
        b.beat_unit = static_cast<uint8_t>(r.number());
        b.number = static_cast<int32_t>(r.signed_number());
        m.grid.push_back(b);
    }
    // Bytes left over after the last bar are not an error.
    return r.ok();
}

}  // namespace web
