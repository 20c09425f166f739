/*
 * Resolves the instrument paths that the compiler forms, and the names a score writes, to files on
 * disk. A relative path is tried under the document's folder and then under the working folder,
 * both when bytes are read and when a path is looked up, so those two must keep the same order.
 * The remaining functions work on names: one matches a switch value against files already read,
 * the other lists what a directory offers.
 */
#include "melo/lsp/instrument_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <set>

#include "platform/host_paths.h"
#include "platform/whole_file.h"

namespace melo::lsp {

namespace {

// An instrument is 52 bytes; nothing larger is read whole. A device or a
// pipe is no instrument file: reading one could hang or never end.
constexpr std::size_t kMaxInstrumentBytes = 1 << 16;

std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!melodine::read_regular_file_start(melodine::resolve_existing_path(path), kMaxInstrumentBytes, bytes,
                                           error))
        return std::nullopt;
    return bytes;
}

std::string joined(const std::string& folder, const std::string& relative) {
    // With no folder the path is left relative; adding "/" here would turn "PIANO.TMB" into a path
    // at the root.
    if (folder.empty()) return relative;
    return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool is_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    // The limit of 0 asks for none of the content: just the yes or no counts, so bytes and error
    // are dropped.
    return melodine::read_regular_file_start(melodine::resolve_existing_path(path), 0, bytes, error);
}

}  // namespace

std::optional<std::string> instrument_file(const InstrumentPlaces& places, const std::string& formed) {
    const std::string path = melodine::host_path(formed);
    std::vector<std::string> candidates;
    if (!path.empty() && path.front() == '/')
        candidates = {path};
    else
        candidates = {joined(places.document_folder, path), joined(places.working_folder, path)};
    for (const std::string& candidate : candidates)
        if (is_file(candidate)) return melodine::resolve_existing_path(candidate);
    return std::nullopt;
}

melodine::InstrumentSource instrument_source(InstrumentPlaces places) {
    // The closure owns its places, so the source may outlive the caller's copy.
    return [places = std::move(places)](const std::string& formed) -> std::optional<std::vector<uint8_t>> {
        const std::string path = melodine::host_path(formed);
        if (!path.empty() && path.front() == '/') return read_file(path);
        if (auto found = read_file(joined(places.document_folder, path))) return found;
        return read_file(joined(places.working_folder, path));
    };
}

namespace {

// "SUB\\PIANO.XYZ" and "A:piano" give PIANO.
std::string bare_name(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/:");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // Cuts at the last dot, so "A.B.TMB" gives A.B; without a dot, rfind's npos keeps the whole
    // name.
    path = path.substr(0, path.rfind('.'));
    std::string name(path);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

// The result points into `read`, so it holds while that vector is unchanged. With duplicates the
// first match wins.
const ReadInstrument* instrument_named(const std::vector<ReadInstrument>& read, std::string_view value) {
    const std::string name = bare_name(value);
    for (const ReadInstrument& r : read)
        if (bare_name(r.formed) == name) return &r;
    return nullptr;
}

std::vector<std::string> instrument_names(const InstrumentPlaces& places,
                                          const std::optional<std::string>& tmbpath,
                                          const std::optional<std::string>& sound) {
    std::vector<std::string> folders;
    if (tmbpath) {
        const std::string dir = melodine::host_path(*tmbpath);
        if (!dir.empty() && dir.front() == '/') {
            folders.push_back(dir);
        } else {
            folders.push_back(joined(places.document_folder, dir));
            folders.push_back(joined(places.working_folder, dir));
        }
    } else if (sound) {
        folders.push_back(melodine::host_path(trimmed(*sound)) + "/TMB");
    } else {
        folders.push_back(places.document_folder);
    }
    // The set sorts the names and folds "piano.tmb" and "PIANO.TMB" into one.
    std::set<std::string> names;
    for (const std::string& folder : folders) {
        std::error_code error;
        std::filesystem::directory_iterator entries(melodine::resolve_existing_path(folder), error);
        // Errors go to the error code instead of being thrown: a folder that cannot be opened adds
        // no names, and the next one is tried.
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            std::string name = entries->path().filename().string();
            // Keeps size() - 4 below from wrapping, and drops a file called just ".TMB".
            if (name.size() <= 4) continue;
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (name.compare(name.size() - 4, 4, ".TMB") != 0) continue;
            names.insert(name.substr(0, name.size() - 4));
        }
        // The first folder with any names wins; the folders' lists are not merged.
        if (!names.empty()) break;
    }
    return {names.begin(), names.end()};
}

}  // namespace melo::lsp
