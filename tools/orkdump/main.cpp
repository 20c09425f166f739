// orkdump [--events-only] [--json] FILE.ORK
// orkdump --roll OUT.svg [--from SECONDS] [--to SECONDS] FILE.ORK
//
// Lists a module (header, texts, instruments, events) or draws it, or a
// stretch of it, as a piano roll. Status 0 for a sound module, 1 for a damaged one (listed up
// to the damage) or a file that is no module, 2 for a wrong command line.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "modules/module_listing.h"
#include "platform/output_file.h"
#include "modules/piano_roll.h"
#include "platform/standard_output.h"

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

std::string g_module;  // for a message when memory runs out

int fail(const std::string& message) {
    std::fprintf(stderr, "orkdump: %s\n", message.c_str());
    return 1;
}

// The listing straight to standard output, piece by piece; the first
// failed write ends it with a message.
bool list_to_standard_output(const fm::ModuleContents& contents, const fm::ListingOptions& options,
                             std::string& damage) {
    int code = 0;
    const bool written = fm::write_module_listing(
        contents, options,
        [&](const std::string& piece) {
            if (std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size()) return true;
            code = errno;
            return false;
        },
        damage);
    if (!written) {
        std::fprintf(stderr, "orkdump: standard output: cannot write: %s\n",
                     std::strerror(code ? code : EIO));
        return false;
    }
    return melodine::finish_standard_output("orkdump");
}

int run(int argc, char** argv) {
    fm::ListingOptions options;
    std::string roll, path;
    double from = 0, to = -1;  // seconds; to < 0: the end
    bool stretch = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return melodine::finish_standard_output("orkdump") ? 0 : 1;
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

    g_module = path;
    if (!roll.empty() && melodine::same_file(roll, path))
        return fail(roll + ": is the module being read; it is not overwritten");

    std::vector<uint8_t> file;
    std::string error;
    fm::ModuleContents contents;
    // The listing walks the music itself; only the roll needs the events.
    if (!fm::read_file_bytes(path, file, error) ||
        !fm::read_module_contents(file, contents, error, !roll.empty())) {
        if (error.rfind(path + ":", 0) != 0) error = path + ": " + error;
        return fail(error);
    }

    std::string damage = contents.damage;
    if (!roll.empty()) {
        const uint16_t tps = contents.module.ticks_per_second;
        const uint64_t from_tick = seconds_to_ticks(from, tps, false);
        const uint64_t to_tick = to < 0 ? UINT64_MAX : seconds_to_ticks(to, tps, true);
        if (!melodine::write_whole_file(roll, fm::piano_roll_svg(contents, path, from_tick, to_tick), error))
            return fail(error);
        if (!damage.empty()) std::fprintf(stderr, "orkdump: %s: damaged: %s\n", path.c_str(), damage.c_str());
    } else if (!list_to_standard_output(contents, options, damage)) {
        return 1;
    }
    return damage.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    melodine::hold_standard_streams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail(g_module.empty() ? "out of memory" : g_module + ": out of memory");
    }
}
