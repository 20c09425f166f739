// Runs the benchmarks, keeps Google Benchmark's own report for the log, and
// ends with a short table of the figures against their targets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns a benchmark run into rows of figures beside their limits. While the library runs the
// benchmarks it hands finished runs to the collector, which files times and counters under
// shortened names and passes the runs on to the console report. The main function reads those maps
// once the run is over, derives rates and ratios, and prints them. The names it builds must match
// the registered names and arguments exactly: a name that is not found usually drops its row
// without an error.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Noted before the aggregate filter below, so a failure in a single repetition is kept
            // even though the table takes the median.
            if (r.error_occurred) errors.push_back(r.benchmark_name() + ": " + r.error_message);
            // Of repeated runs the table takes the median, which a busy
            // machine's slow moments move least: it comes after the runs.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            // The name up to its first option, e.g. "BM_Compile/50".
            std::string name = r.benchmark_name();
            // Each cut works on what the one before left, so the order of the markers does not
            // matter. "BM_Compile/50/min_time:1.000/repeats:5/real_time_median" becomes
            // "BM_Compile/50", the same key as its single runs, and the median, arriving later,
            // overwrites their figures.
            for (const char* cut : {"/min_time", "/iterations", "/real_time", "/manual_time"}) {
                const auto at = name.find(cut);
                if (at != std::string::npos) name.resize(at);
            }
            // The adjusted time is per iteration in the benchmark's own unit; dividing by the
            // unit's multiplier gives seconds, so 200 ms / 1000 is 0.2. Wall time is used because
            // the compile benchmarks wait for a child process, whose CPU time this process's clock
            // does not count.
            seconds[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            for (const auto& [k, c] : r.counters) counters[name][k] = c.value;
        }
        // Gets the whole list, including the aggregates skipped above, so the printed report stays
        // complete.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::map<std::string, std::map<std::string, double>> counters;
    std::vector<std::string> errors;

    // Gives -1 for an unknown run or counter; unlike indexing the maps, a lookup here adds no
    // entry.
    double counter(const std::string& run, const std::string& key) const {
        const auto r = counters.find(run);
        if (r == counters.end()) return -1;
        const auto c = r->second.find(key);
        return c == r->second.end() ? -1 : c->second;
    }
    // Ask this before indexing seconds: the index operator would insert a missing name with time
    // 0, which would then count as measured and spoil the ratios.
    bool has(const std::string& run) const { return seconds.contains(run); }
};

void row(const char* what, const std::string& figure, const std::string& target, bool met) {
    std::printf("%-34s %-36s %-16s %s\n", what, figure.c_str(), target.c_str(), met ? "met" : "MISSED");
}

// Formats one or two numbers; a format with a single conversion ignores b. Text beyond 127
// characters is cut off.
std::string fmt(const char* f, double a, double b = 0) {
    char line[128];
    std::snprintf(line, sizeof line, f, a, b);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so whatever is left is a mistake and
    // stops the program before a long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    std::fflush(stdout);

    std::printf("\n%-34s %-36s %-16s %s\n", "measure", "figure", "target", "");
    for (const int mb : {1, 10, 50}) {
        const std::string run = "BM_Compile/" + std::to_string(mb);
        if (!c.has(run)) continue;
        // The library has already turned the byte count into a rate. MB here means 2^20 bytes, so
        // 52428800 bytes per second is 50 MB/s.
        const double mbs = c.counter(run, "bytes_per_second") / (1 << 20);
        const std::string what = "compile " + std::to_string(mb) + " MB score";
        row(what.c_str(), fmt("%.1f MB/s, %.2f M notes/s", mbs, c.counter(run, "notes/s") / 1e6),
            ">= 50 MB/s", mbs >= 50);
    }
    // The same jobs inside the benchmark program, for comparison.
    std::string in_process;
    for (const int mb : {1, 10, 50}) {
        const std::string run = "BM_CompileInProcess/" + std::to_string(mb);
        if (!c.has(run)) continue;
        if (!in_process.empty()) in_process += " / ";
        in_process += fmt("%.1f", c.counter(run, "bytes_per_second") / (1 << 20));
    }
    // Rows with the target "-" are for information and pass true, so they cannot show as missed.
    if (!in_process.empty()) row("compile in-process, 1/10/50 MB", in_process + " MB/s", "-", true);
    if (c.has("BM_ImportSong")) {
        const std::string figure = fmt("%.1f ms for %.0f notes", c.seconds.at("BM_ImportSong") * 1000,
                                       c.counter("BM_ImportSong", "notes"));
        row("import the largest freedoom song", figure, "-", true);
    } else {
        row("import the largest freedoom song", "not measured (run scripts/import-check.sh)", "-", true);
    }
    // Both ends are needed for the ratio. With 0.02 s for 1 MB and 1.1 s for 50 MB the ratio is
    // 55, just within the limit, and the cost per MB is 1.1 times the small score's. The per-MB
    // figures divide by the real score size from the counter, not the nominal one.
    if (c.has("BM_Compile/1") && c.has("BM_Compile/50")) {
        const double per_mb1 = c.seconds["BM_Compile/1"] / c.counter("BM_Compile/1", "score_MB");
        const double ratio = c.seconds["BM_Compile/50"] / c.seconds["BM_Compile/1"];
        const double per_mb50 = c.seconds["BM_Compile/50"] / c.counter("BM_Compile/50", "score_MB");
        row("growth 1 MB -> 50 MB", fmt("%.1f x the time (per MB %.2f)", ratio, per_mb50 / per_mb1),
            "<= 55 x", ratio <= 55);
    }
    // Eight times the lines in a group that never closes: eight times the
    // time, where a scan per note gave 64.
    for (const int voices : {1, 16}) {
        const std::string small = "BM_CompileOpenGroup/20000/" + std::to_string(voices);
        const std::string large = "BM_CompileOpenGroup/160000/" + std::to_string(voices);
        if (!c.has(small) || !c.has(large)) continue;
        // Linear growth gives 8 and quadratic growth 64; the limit of 12 leaves room for noise
        // while still telling them apart.
        const double ratio = c.seconds[large] / c.seconds[small];
        const std::string what = "open group 20k -> 160k lines, " + std::to_string(voices) + " v";
        row(what.c_str(), fmt("%.1f x the time (%.1f ms at 160k)", ratio, c.seconds[large] * 1000), "<= 12 x",
            ratio <= 12);
    }
    for (const int mb : {1, 10, 50}) {
        const std::string run = "BM_CompilePeakMemory/" + std::to_string(mb);
        if (!c.has(run)) continue;
        // The limit travels with the run as a counter, so the formula lives only in the benchmark:
        // a score of exactly 10 MB gives 1.3 * 10 + 4 = 17 MB.
        const double peak = c.counter(run, "peak_MB"), limit = c.counter(run, "limit_MB");
        const std::string what = "peak memory, " + std::to_string(mb) + " MB score";
        row(what.c_str(), fmt("%.1f MB resident (%.1f at start-up)", peak, c.counter(run, "startup_MB")),
            fmt("<= %.1f MB", limit), peak <= limit);
    }
    // melo beside the compiler, measured in the same run.
    for (const char* tool : {"Build", "Check"}) {
        for (const int mb : {1, 10, 50}) {
            const std::string size = "/" + std::to_string(mb);
            const std::string run = std::string("BM_Melo") + tool + size;
            // The ratio needs the compiler's time for the same size, so a filter that leaves out
            // BM_Compile drops these rows too.
            if (!c.has(run) || !c.has("BM_Compile" + size)) continue;
            const double ratio = c.seconds[run] / c.seconds["BM_Compile" + size];
            const std::string what = std::string("melo ") + (tool[0] == 'B' ? "build" : "check") + ", " +
                                     std::to_string(mb) + " MB score";
            row(what.c_str(), fmt("%.2f x melodine (%.0f ms)", ratio, c.seconds[run] * 1000), "<= 1.3 x",
                ratio <= 1.3);
        }
        for (const int mb : {1, 10, 50}) {
            // Builds names such as "BM_MeloBuildPeakMemory/10"; these rows need no compiler run
            // beside them.
            const std::string run = std::string("BM_Melo") + tool + "PeakMemory/" + std::to_string(mb);
            if (!c.has(run)) continue;
            const double peak = c.counter(run, "peak_MB"), limit = c.counter(run, "limit_MB");
            const std::string what = std::string("melo ") + (tool[0] == 'B' ? "build" : "check") +
                                     " memory, " + std::to_string(mb) + " MB";
            row(what.c_str(), fmt("%.1f MB resident", peak), fmt("<= %.1f MB", limit), peak <= limit);
        }
    }
    const struct {
        const char* run;
        const char* what;
        // In multiples of real time, where higher is better; 0 means no target, printed as "-".
        double target;
    } synths[] = {// dbopl rendered nine sustained voices 14 % faster than this synthesizer's
                  // 526 x real time on the machine of the first figures.
                  {"BM_Synth9Melodic", "synth, 9 melodic channels", 600},
                  {"BM_SynthRhythm", "synth, rhythm mode", 0},
                  {"BM_SynthSilent", "synth, all silent", 0}};
    for (const auto& s : synths) {
        if (!c.has(s.run)) continue;
        const double x = c.counter(s.run, "x_realtime");
        row(s.what, fmt("%.0f x real time (%.1f M samples/s)", x, c.counter(s.run, "samples/s") / 1e6),
            s.target > 0 ? fmt(">= %.0f x", s.target) : "-", x >= s.target);
    }
    if (c.has("BM_PlaybackCpu")) {
        const double pct = c.counter("BM_PlaybackCpu", "cpu_pct_of_music");
        row("playback, paced null output", fmt("%.2f %% of a core per music second", pct), "< 2 %", pct < 2);
    }
    if (c.has("BM_PlaybackUnpaced")) {
        const double pct = c.counter("BM_PlaybackUnpaced", "cpu_pct_of_music");
        row("playback, unpaced", fmt("%.2f %% of a core per music second", pct), "-", true);
    }
    for (const auto& e : c.errors) std::printf("error: %s\n", e.c_str());
    benchmark::Shutdown();
    // Only benchmark errors make the exit status 1; a missed target shows in the table and leaves
    // it at 0.
    return c.errors.empty() ? 0 : 1;
}
