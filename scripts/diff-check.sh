#!/usr/bin/env bash
# Differential check: the compiler must behave byte for byte as the pinned
# reference commit does while its code is being reworked. Builds melodine of
# that commit into build-reference/ (once per commit), writes the cases
# (every example, fuzz score and fuzz input, and generated scores) and runs
# each with both binaries (tests/diff/run_cases.sh).
#   scripts/diff-check.sh [CANDIDATE_BINARY]
# The candidate defaults to the normal test build's melodine, built when
# missing or stale. Differing cases are kept in build-diff-check/failures/.
# MELODINE_JOBS sets how many builds and runs go at once (all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reference_commit=b98e8d8
jobs=${MELODINE_JOBS:-$(nproc)}
fail() { echo "diff-check: $*" >&2; exit 1; }
# logged LOG COMMAND...: runs it quietly, showing the end of its log on failure.
logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "failed: $* (log in $log)"; }
}

if [ $# -gt 1 ] || [ "${1:-}" = --help ]; then
  echo "usage: $0 [CANDIDATE_BINARY]" >&2
  [ "${1:-}" = --help ] && exit 0
  exit 2
fi
"$root/scripts/deps.sh" test

git -C "$root" rev-parse --git-dir >/dev/null 2>&1 ||
  fail "$root is not a git checkout; the reference $reference_commit comes from its history"
commit=$(git -C "$root" rev-parse --verify --quiet "$reference_commit^{commit}") ||
  fail "the reference commit $reference_commit is not in this checkout; clone the full history of main"

reference=$root/build-reference
if [ "$(cat "$reference/commit" 2>/dev/null)" != "$commit" ] || [ ! -x "$reference/build/src/melodine" ]; then
  echo "== reference build: melodine of $reference_commit"
  rm -rf "$reference/source" "$reference/build" "$reference/commit"
  mkdir -p "$reference/source"
  git -C "$root" archive "$commit" | tar -x -C "$reference/source"
  logged "$reference/build.log" cmake -S "$reference/source" -B "$reference/build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELODINE_TESTS=OFF
  logged "$reference/build.log" cmake --build "$reference/build" --target melodine -j"$jobs"
  echo "$commit" >"$reference/commit"
fi

# The cases' generator comes from the normal test build, as the default candidate.
normal=$root/build-test-normal
mkdir -p "$root/build-diff-check"
[ -f "$normal/CMakeCache.txt" ] || logged "$root/build-diff-check/build.log" \
  cmake -S "$root" -B "$normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELODINE_WERROR=ON
targets=(melodine_diff_cases)
[ $# -eq 1 ] || targets+=(melodine)
logged "$root/build-diff-check/build.log" cmake --build "$normal" --target "${targets[@]}" -j"$jobs"
candidate=${1:-$normal/src/melodine}
[ -x "$candidate" ] || { echo "diff-check: $candidate: not an executable" >&2; exit 2; }

cases=$(mktemp -d "${TMPDIR:-/tmp}/melodine-diff-cases.XXXXXX")
trap 'rm -rf "$cases"' EXIT
"$normal/tests/diff/melodine_diff_cases" --instruments "$root/examples/instruments" \
  --scores "$root/examples" --scores "$root/fuzz/scores" \
  --fuzz-inputs "$root/fuzz/corpus/compile" --fuzz-inputs "$root/tests/data/fuzz/compile" \
  "$cases/all" >/dev/null
"$root/tests/diff/run_cases.sh" "$reference/build/src/melodine" "$candidate" "$cases/all" \
  "$root/build-diff-check/failures" "$jobs"
