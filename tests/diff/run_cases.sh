#!/usr/bin/env bash
# Runs every case that melodine_diff_cases wrote with two builds of melodine
# and compares what they did: standard output and error, exit status, and
# every file left in the working directory (the module, the sound file of
# /P, a spill file); after an error no module may be left but the ones the
# case brought along. The two runs of a case start from fresh copies of its
# files in the same directory, one after the other, because the working
# directory shows in the messages (the instrument directory).
#   run_cases.sh REFERENCE CANDIDATE CASES KEEP [JOBS]
# Prints "diff-check: N scores, all equal" and exits 0, or lists the first
# differences, keeps each differing case with both results under KEEP, and
# exits 1. Exit status 2 for a wrong command line.
set -euo pipefail
if [ $# -lt 4 ] || [ $# -gt 5 ] || [ "${1:-}" = --help ]; then
  echo "usage: $0 REFERENCE CANDIDATE CASES KEEP [JOBS]" >&2
  [ "${1:-}" = --help ] && exit 0
  exit 2
fi
for bin in "$1" "$2"; do
  [ -x "$bin" ] || { echo "diff-check: $bin: not an executable" >&2; exit 2; }
done
[ -d "$3" ] || { echo "diff-check: $3: no such directory of cases" >&2; exit 2; }
reference=$(realpath "$1")
candidate=$(realpath "$2")
cases=$(realpath "$3")
keep=$4
jobs=${5:-$(nproc)}
# The differing cases of an earlier run go; KEEP is removed only if a run made it.
if [ -e "$keep" ]; then
  [ -e "$keep/.diff-check" ] || { echo "diff-check: $keep exists and was not made by a check" >&2; exit 2; }
  rm -rf "$keep"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/melodine-diff-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/work" "$scratch/results"
export reference candidate cases scratch

# run_one BINARY SIDE CASE_DIR WORK OUT: one run from a fresh copy; its
# output, status and files land in OUT/SIDE. A run may use a minute of CPU.
run_one() {
  local -a args env
  cp -R "$3/files" "$4"
  mapfile -t args <"$3/args"
  mapfile -t env <"$3/env"
  mkdir "$5/$2"
  local status=0
  (cd "$4" && ulimit -t 60 && exec env -i "${env[@]}" "$1" "${args[@]}" </dev/null >"$5/$2/stdout" 2>"$5/$2/stderr") ||
    status=$?
  echo "$status" >"$5/$2/status"
  mv "$4" "$5/$2/files"
}

# compare_case NAME: both runs, then whatever differs in OUT/problems.
compare_case() {
  local name=$1 case=$cases/$1 out=$scratch/results/$1 work=$scratch/work/$1
  local -a problems=()
  mkdir "$out"
  run_one "$reference" reference "$case" "$work" "$out"
  run_one "$candidate" candidate "$case" "$work" "$out"
  local differences status module sound
  # A render's samples are the synthesizer's, which its own tests hold to
  # the chip: of a /P render only its length is compared (a FLAC file's
  # size follows its samples, so there only that it was written).
  for sound in "$out"/{reference,candidate}/files/**/*.{wav,flac}; do
    [ -f "$sound" ] || continue
    case "$sound" in
      *.[wW][aA][vV]) stat -c %s "$sound" >"$sound.size" ;;
      *) echo written >"$sound.size" ;;
    esac
    rm "$sound"
  done
  differences=$(cd "$out" && diff -rq reference candidate 2>&1) || problems+=("$differences")
  read -r status <"$out/candidate/status"
  [ "$status" -lt 128 ] || problems+=("killed by signal $((status - 128))")
  if [ "$status" != 0 ]; then
    for module in "$out/candidate/files/"**/*.ork; do
      [ -f "$module" ] || continue
      module=${module#"$out/candidate/files/"}
      cmp -s "$out/candidate/files/$module" "$case/files/$module" ||
        problems+=("module left after an error: $module")
    done
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    rm -rf "$out"
  else
    printf '%s\n' "${problems[@]}" >"$out/problems"
    cp -R "$case" "$out/case"
  fi
}
export -f run_one compare_case

total=$(find "$cases" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$total" -gt 0 ] || { echo "diff-check: $cases: no cases" >&2; exit 1; }
# A run that waits instead of computing stops the whole check, not CI.
limit=${MELODINE_DIFF_SECONDS:-1800}
find "$cases" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort |
  timeout "$limit" xargs -P "$jobs" -n 16 \
    bash -uc 'shopt -s globstar nocaseglob nullglob; for c; do compare_case "$c"; done' _ ||
  { echo "diff-check: the runs failed or took more than $limit seconds" >&2; exit 1; }

mapfile -t failed < <(find "$scratch/results" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
if [ ${#failed[@]} -eq 0 ]; then
  echo "diff-check: $total scores, all equal"
  exit 0
fi
mkdir -p "$keep"
touch "$keep/.diff-check"
echo "diff-check: ${#failed[@]} of $total scores differ; kept with both results in $keep"
shown=0
for name in "${failed[@]}"; do
  mv "$scratch/results/$name" "$keep/$name"
  [ $shown -lt 10 ] || continue
  shown=$((shown + 1))
  dir=$keep/$name
  mapfile -t args <"$dir/case/args"
  mapfile -t env <"$dir/case/env"
  echo "-- $name: $(cat "$dir/case/label")"
  sed 's/^/   /' "$dir/problems" | head -n 8
  if ! cmp -s "$dir/reference/stdout" "$dir/candidate/stdout"; then
    diff -a "$dir/reference/stdout" "$dir/candidate/stdout" | head -n 6 | sed 's/^/   /' || true
  fi
  printf '   again: cp -R %q w && cd w && env -i' "$dir/case/files"
  [ ${#env[@]} -eq 0 ] || printf ' %q' "${env[@]}"
  printf ' %q' "$candidate"
  [ ${#args[@]} -eq 0 ] || printf ' %q' "${args[@]}"
  printf '\n'
done
[ ${#failed[@]} -le 10 ] || echo "... and $((${#failed[@]} - 10)) more in $keep"
exit 1
