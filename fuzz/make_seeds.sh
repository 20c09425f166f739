#!/usr/bin/env bash
# Refills the seed corpora from the scores at hand: fuzz/scores, examples/
# and the test fixtures. Each score becomes compile seeds (with a few
# settings bytes, see fuzz/compile_harness.h) and, compiled with
# instruments present, a module seed.
#   fuzz/make_seeds.sh [path/to/melodine]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
melodine=${1:-}
if [ -z "$melodine" ]; then
  cmake -S "$root" -B "$root/build" -DMELODINE_TESTS=OFF >/dev/null
  cmake --build "$root/build" --target melodine -j"$(nproc)" >/dev/null
  melodine=$root/build/src/melodine
fi
compile_seeds=$root/fuzz/corpus/compile
module_seeds=$root/fuzz/corpus/module
mkdir -p "$compile_seeds" "$module_seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instrument files as the harness writes them: 36 unread bytes, 16 register bytes.
tmb() { head -c 36 /dev/zero; printf "$2"; head -c "$(($1 - 52))" /dev/zero; }
tmb 52 '\x21\x31\x4f\x00\xf1\xf2\x52\x73\x00\x00\x06\x00\x00\x00\x00\x00' > "$work/PIANO.TMB"
tmb 64 '\x01\x11\x1a\x00\xc2\xd2\x13\x14\x01\x00\x0e\x00\x00\x00\x00\x00' > "$work/ORGAN.TMB"
mkdir -p "$work/SUB"
cp "$work/PIANO.TMB" "$work/SUB/BASS.TMB"
# The examples find theirs through ".TMBPATH instruments".
cp -r "$root/examples/instruments" "$work/instruments" 2>/dev/null || mkdir -p "$work/instruments"

find "$root/fuzz/scores" "$root/examples" "$root/tests/data" -type f \( -iname '*.ftm' \) 2>/dev/null |
while read -r score; do
  name=$(basename "$score" | tr 'A-Z' 'a-z')
  name=${name%.ftm}
  # Level 0 and level 2 with instruments; level 1 bare; repeated 32 times.
  for control in 00 06 01 64; do
    { printf "\x$control"; cat "$score"; } > "$compile_seeds/$name-$control"
  done
  cp "$score" "$work/seed.ftm"
  if (cd "$work" && "$melodine" seed /M0 >/dev/null 2>&1) && [ -f "$work/seed.ork" ]; then
    [ "$(stat -c %s "$work/seed.ork")" -le 16384 ] && cp "$work/seed.ork" "$module_seeds/$name.ork"
  fi
  rm -f "$work/seed.ork" "$work/seed.ftm"
done
find "$root/tests/data" -type f -iname "*.ork" -size -16k -exec cp {} "$module_seeds/" \; 2>/dev/null || true
echo "compile seeds: $(ls "$compile_seeds" | wc -l), module seeds: $(ls "$module_seeds" | wc -l)"
