#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them; prints a short table of the
# figures against their targets. Google Benchmark's full report goes to
# build-bench/bench.log. Extra arguments go to the benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter=Synth
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" tools
build=${MELODINE_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMELODINE_BENCH=ON -DMELODINE_TESTS=OFF >/dev/null
cmake --build "$build" --target melodine_bench melo_watch_bench melo_lsp_bench melo -j"${MELODINE_JOBS:-$(nproc)}" >/dev/null
lscpu | sed -n 's/^Model name: *//p' | head -1
# The import benchmark takes the largest song that scripts/import-check.sh
# gathered, when it has run.
songs=$root/build-test-normal/import-check/songs
if [ -z "${MELODINE_IMPORT_SONG:-}" ] && [ -d "$songs" ]; then
  largest=$(ls -S "$songs"/*.mid 2>/dev/null | head -1 || true)
  [ -n "$largest" ] && export MELODINE_IMPORT_SONG=$largest
fi
"$build/bench/melodine_bench" "$@" > "$build/bench.log"
sed -n '/^measure /,$p' "$build/bench.log"
"$build/bench/melo_watch_bench"
"$build/bench/melo_lsp_bench" "$build/src/melo/melo" "$root/examples"

# Peak memory of the renders, which hold a bounded amount of audio
# whatever the length, and of the roll's PNG against its SVG.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/peddlers.ftm" "$root/examples/instruments" "$work/"
# Two hours at 120 beats a minute: 3,600 bars of two voices.
awk 'BEGIN { for (l = 0; l < 225; ++l) {
  printf "M1|"; for (b = 0; b < 16; ++b) printf "1 2 3 4|"; printf "\nM2|"
  for (b = 0; b < 16; ++b) printf "5---|"; printf "\n" } }' > "$work/long.ftm"
melo=$build/src/melo/melo
peak_mb() {
  (cd "$work" && /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1) || { echo "failed: $*" >&2; echo 0; return; }
  awk '{ printf "%.1f", $1 / 1024 }' "$work/peak"
}
row() { printf '%-34s %-36s %-16s %s\n' "$1" "$2 MB resident" "$3" "$(awk -v a="$2" -v b="$4" 'BEGIN { print (a <= b ? "met" : "MISSED") }')"; }
echo
printf '%-34s %-36s %-16s\n' "measure" "figure" "target"
row "melo render, 6-minute piece" "$(peak_mb "$melo" render peddlers.ftm out.wav)" "< 16 MB" 16
row "melo render, 2-hour piece" "$(peak_mb "$melo" render long.ftm out.wav)" "< 16 MB" 16
row "melo render --normalize, 2 hours" "$(peak_mb "$melo" render long.ftm out.wav --normalize)" "< 16 MB" 16
row "melo play -o, 2-hour piece" "$(peak_mb "$melo" play long.ftm -o out.wav)" "< 16 MB" 16
svg=$(peak_mb "$melo" roll peddlers.ftm out.svg)
row "melo roll SVG, 6-minute piece" "$svg" "-" 1e9
row "melo roll PNG, 6-minute piece" "$(peak_mb "$melo" roll peddlers.ftm out.png)" "<= 2 x the SVG" "$(awk -v s="$svg" 'BEGIN { print 2 * s }')"
svg=$(peak_mb "$melo" roll long.ftm out.svg)
row "melo roll SVG, 2-hour piece" "$svg" "-" 1e9
row "melo roll PNG, 2-hour piece" "$(peak_mb "$melo" roll long.ftm out.png)" "<= 2 x the SVG" "$(awk -v s="$svg" 'BEGIN { print 2 * s }')"
