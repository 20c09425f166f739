/*
 * Splits an instrument file into header, register set and tail, and joins them again byte for
 * byte. The name has no length of its own: it is found by its zero, and other bytes may stand
 * later in the header. Renaming therefore measures the gap up to those bytes first and writes only
 * inside it.
 */
#include "instrument/instrument_file.h"

#include <algorithm>

namespace instrument {

// The size is checked before anything is copied, so `file` is unchanged on failure.
bool read_instrument_file(std::span<const uint8_t> bytes, InstrumentFile& file, std::string& error) {
    if (bytes.size() < kFileSize) {
        error = "holds " + std::to_string(bytes.size()) + " bytes; an instrument file has at least " +
                std::to_string(kFileSize);
        return false;
    }
    std::copy_n(bytes.begin(), kHeaderSize, file.header.begin());
    std::copy_n(bytes.begin() + kHeaderSize, file.set.size(), file.set.begin());
    file.tail.assign(bytes.begin() + kFileSize, bytes.end());
    return true;
}

std::vector<uint8_t> file_bytes(const InstrumentFile& file) {
    std::vector<uint8_t> bytes(file.header.begin(), file.header.end());
    bytes.insert(bytes.end(), file.set.begin(), file.set.end());
    bytes.insert(bytes.end(), file.tail.begin(), file.tail.end());
    return bytes;
}

std::string header_name(const InstrumentFile& file) {
    const auto end = std::find(file.header.begin(), file.header.end(), uint8_t{0});
    return {file.header.begin(), end};
}

std::size_t name_end(const InstrumentFile& file) {
    // A name that fills the header has no zero to step over, and 37 is cut back to 36.
    return std::min(kHeaderSize, header_name(file).size() + 1);
}

std::size_t kept_bytes_start(const InstrumentFile& file) {
    const auto from = file.header.begin() + static_cast<std::ptrdiff_t>(name_end(file));
    return static_cast<std::size_t>(std::find_if(from, file.header.end(), [](uint8_t b) { return b != 0; }) -
                                    file.header.begin());
}

bool set_header_name(InstrumentFile& file, std::string_view name, std::string& error) {
    // With a mark at offset 32, the name may have 31 bytes. name_end is at least 1, so `kept - 1`
    // cannot wrap below zero.
    const std::size_t kept = kept_bytes_start(file);
    // The name needs its zero after it unless it fills the whole header.
    const std::size_t room = kept == kHeaderSize ? kHeaderSize : kept - 1;
    if (name.size() > room) {
        error = "the name has " + std::to_string(name.size()) + " bytes; " + std::to_string(room) +
                " fit in the header" + (kept < kHeaderSize ? " before the bytes kept there" : "");
        return false;
    }
    if (std::find(name.begin(), name.end(), '\0') != name.end()) {
        error = "the name holds a zero byte, which would end it";
        return false;
    }
    // Clearing the whole gap removes the rest of a longer old name: "Piano" renamed "Bass" would
    // otherwise read "Basso". It also supplies the closing zero.
    std::fill(file.header.begin(), file.header.begin() + static_cast<std::ptrdiff_t>(kept), uint8_t{0});
    std::copy(name.begin(), name.end(), file.header.begin());
    return true;
}

}  // namespace instrument
