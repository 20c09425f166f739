#!/usr/bin/env bash
# Runs one libFuzzer target for a given time:
#   scripts/fuzz.sh compile|module|import|lsp SECONDS [libFuzzer options...]
# Builds the targets with clang, AddressSanitizer and UBSan in build-fuzz/.
# New inputs collect in fuzz/corpus-run/TARGET (not checked in), beside the
# seeds of fuzz/corpus/TARGET; a crash leaves its input in
# build-fuzz/artifacts/ and makes the script fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-}
seconds=${2:-}
usage() { echo "usage: $0 compile|module|import|lsp SECONDS [libFuzzer options...]" >&2; exit 2; }
case "$target" in
  compile|module|import|lsp) ;;
  *) usage ;;
esac
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
shift 2

"$root/scripts/deps.sh" test
build=${MELODINE_FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMELODINE_FUZZ=ON >/dev/null
cmake --build "$build" --target "fuzz_$target" -j"$(nproc)" >/dev/null

corpus=$root/fuzz/corpus-run/$target
artifacts=$build/artifacts/$target
# The targets work in private directories under TMPDIR; a crashed run
# leaves its directory there, not in /tmp.
export TMPDIR=$build/tmp
mkdir -p "$corpus" "$artifacts" "$TMPDIR"
case "$target" in
  compile) limits=(-max_len=8192 -timeout=20) ;;
  module) limits=(-max_len=16384 -timeout=20) ;;
  import) limits=(-max_len=8192 -timeout=20) ;;
  # Every input starts a server and its reading thread.
  lsp) limits=(-max_len=16384 -timeout=20) ;;
esac
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -dict="$root/fuzz/$target.dict" -artifact_prefix="$artifacts/" "${limits[@]}" "$@" \
  "$corpus" "$root/fuzz/corpus/$target"
