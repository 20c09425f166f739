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
cmake --build "$build" --target melodine_bench melo_watch_bench melo_lsp_bench -j"$(nproc)" >/dev/null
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
