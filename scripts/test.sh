#!/usr/bin/env bash
# Builds and runs every test, in a normal build and in a sanitizer build
# (AddressSanitizer and UndefinedBehaviorSanitizer), then runs each fuzz
# target briefly as a smoke test (MELODINE_FUZZ_SECONDS each, default 30;
# 0 skips it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
jobs=$(nproc)
for variant in normal sanitize; do
  dir="$root/build-test-$variant"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELODINE_WERROR=ON)
  [ "$variant" = sanitize ] && flags+=(-DMELODINE_SANITIZE=ON)
  echo "== $variant build"
  cmake -S "$root" -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== $variant tests"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done

fuzz_seconds=${MELODINE_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
  logs=${MELODINE_FUZZ_BUILD_DIR:-$root/build-fuzz}
  mkdir -p "$logs"
  for target in compile module; do
    echo "== fuzz smoke: $target, ${fuzz_seconds}s"
    "$root/scripts/fuzz.sh" "$target" "$fuzz_seconds" >"$logs/smoke-$target.log" 2>&1 ||
      { tail -n 60 "$logs/smoke-$target.log"; echo "fuzz target $target failed" >&2; exit 1; }
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$logs/smoke-$target.log" || true
  done
fi
