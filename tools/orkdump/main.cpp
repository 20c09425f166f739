// orkdump [--events-only] [--json] FILE.ORK
// orkdump --roll OUT.svg [--from SECONDS] [--to SECONDS] FILE.ORK
//
// Lists a module (header, texts, instruments, events) or draws it, or a
// stretch of it, as a piano roll. Status 0 for a sound module, 1 for a damaged one (listed up
// to the damage) or a file that is no module, 2 for a wrong command line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "modules/module_listing.h"
#include "modules/piano_roll.h"

namespace {

constexpr const char* kUsage =
    "usage: orkdump [--events-only] [--json] FILE.ORK\n"
    "       orkdump --roll OUT.svg [--from SECONDS] [--to SECONDS] FILE.ORK\n";

int usage_error() {
    std::fputs(kUsage, stderr);
    return 2;
}

// A number of seconds, not negative: "12", "1.5".
bool parse_seconds(const char* text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(seconds) && seconds >= 0;
}

// Seconds as ticks, rounded `up` or down; the far future as the end.
uint64_t seconds_to_ticks(double seconds, uint16_t ticks_per_second, bool up) {
    const double ticks = up ? std::ceil(seconds * ticks_per_second) : std::floor(seconds * ticks_per_second);
    return ticks >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(ticks);
}

bool write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    fm::ListingOptions options;
    std::string roll, path;
    double from = 0, to = -1;  // seconds; to < 0: the end
    bool stretch = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--events-only") {
            options.events_only = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--roll") {
            if (i + 1 >= argc || !roll.empty()) return usage_error();
            roll = argv[++i];
        } else if (arg == "--from" || arg == "--to") {
            double& value = arg == "--from" ? from : to;
            if (i + 1 >= argc || !parse_seconds(argv[++i], value)) return usage_error();
            stretch = true;
        } else if ((arg.size() > 1 && arg[0] == '-') || !path.empty()) {
            return usage_error();  // an unknown option, or a second module
        } else {
            path = arg;
        }
    }
    if (path.empty() || (!roll.empty() && (options.events_only || options.json)) ||
        (stretch && roll.empty()) || (to >= 0 && to <= from))
        return usage_error();

    std::vector<uint8_t> file;
    std::string error;
    fm::ModuleContents contents;
    if (!fm::read_file_bytes(path, file, error) || !fm::read_module_contents(file, contents, error)) {
        if (error.rfind(path + ":", 0) != 0) error = path + ": " + error;
        std::fprintf(stderr, "orkdump: %s\n", error.c_str());
        return 1;
    }

    if (!roll.empty()) {
        const uint16_t tps = contents.module.ticks_per_second;
        const uint64_t from_tick = seconds_to_ticks(from, tps, false);
        const uint64_t to_tick = to < 0 ? UINT64_MAX : seconds_to_ticks(to, tps, true);
        if (!write_text_file(roll, fm::piano_roll_svg(contents, path, from_tick, to_tick))) {
            std::fprintf(stderr, "orkdump: %s: cannot write\n", roll.c_str());
            return 1;
        }
        if (!contents.damage.empty())
            std::fprintf(stderr, "orkdump: %s: damaged: %s\n", path.c_str(), contents.damage.c_str());
    } else {
        const std::string listing = fm::module_listing(contents, options);
        std::fwrite(listing.data(), 1, listing.size(), stdout);
        if (std::fflush(stdout) != 0) return 1;
    }
    return contents.damage.empty() ? 0 : 1;
}
