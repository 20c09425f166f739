#!/usr/bin/env bash
# Builds and runs every test twice: in a normal build (gcc), followed by the
# differential check against the reference build (scripts/diff-check.sh), and in a
# sanitizer build (clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# instrumented for the fuzzer, scanning bytes one by one instead of with
# SSE2, so that both ways are tested), each with the General MIDI
# instrument set made in its tree (scripts/gm-bank.sh; the bank is
# downloaded once); the browser playground's tests in headless Chromium
# against the normal build's programs; then runs each fuzz target from the
# sanitizer build briefly as a smoke test (MELODINE_FUZZ_SECONDS each,
# default 30; 0 skips it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
jobs=$(nproc)

# The editor grammar's test takes its packages from the lock file.
command -v npm >/dev/null || { echo "npm (with Node.js) is needed for the editor grammar's test" >&2; exit 1; }
npm ci --prefix "$root/editors/vscode" --no-audit --no-fund --prefer-offline >/dev/null

echo "== normal build"
cmake -S "$root" -B "$root/build-test-normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELODINE_WERROR=ON >/dev/null
cmake --build "$root/build-test-normal" -j"$jobs"
"$root/scripts/gm-bank.sh" "$root/build-test-normal"
echo "== normal tests"
ctest --test-dir "$root/build-test-normal" --output-on-failure -j"$jobs"
echo "== differential check against the reference build"
MELODINE_JOBS=$jobs "$root/scripts/diff-check.sh" "$root/build-test-normal/src/melodine"
echo "== web tests"
MELODINE_NATIVE_BUILD="$root/build-test-normal" "$root/scripts/web.sh" test

sanitize=$root/build-test-sanitize
echo "== sanitizer build"
CC=clang CXX=clang++ cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELODINE_WERROR=ON \
  -DMELODINE_FUZZ=ON -DMELODINE_TESTS=ON -DMELODINE_PORTABLE_SCAN=ON >/dev/null
cmake --build "$sanitize" -j"$jobs"
# The bank the normal build fetched serves here too.
mkdir -p "$sanitize/instruments"
[ -s "$sanitize/instruments/GENMIDI.op2" ] || cp "$root/build-test-normal/instruments/GENMIDI.op2" "$sanitize/instruments/"
"$root/scripts/gm-bank.sh" "$sanitize"
echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$sanitize" --output-on-failure -j"$jobs"

fuzz_seconds=${MELODINE_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
  for target in compile module import lsp; do
    echo "== fuzz smoke: $target, ${fuzz_seconds}s"
    log=$sanitize/smoke-$target.log
    MELODINE_FUZZ_BUILD_DIR=$sanitize "$root/scripts/fuzz.sh" "$target" "$fuzz_seconds" >"$log" 2>&1 ||
      { tail -n 60 "$log"; echo "fuzz target $target failed" >&2; exit 1; }
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" || true
  done
fi
