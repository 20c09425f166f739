#!/usr/bin/env bash
# Imports every song of freedoom's two WAD files with `melo import`,
# compiles each with the General MIDI instrument set, and prints a table:
# notes in, distinct notes (a doubling counts once), kept (pitch and onset
# on the grid, read back from the module), dropped for polyphony, merged
# doublings, the kept share, then the median and the smallest share. The
# same songs also go the ABC route (midi2abc, then abc2midi) and both
# routes are compared by the clock: kept within 100 ms and the timing error.
#   scripts/import-check.sh [--no-abc]
# Exit status: 0 when every song imports and compiles without an error,
# every module holds as many notes as the report says it keeps, and the
# kept shares meet the targets (median >= 95 %, none under 85 %); 1
# otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
abc=1
[ "${1:-}" = "--no-abc" ] && abc=0
"$root/scripts/deps.sh" test
if [ $abc -eq 1 ] && ! command -v midi2abc >/dev/null; then
  [ "$(id -u)" -eq 0 ] && apt-get install -y -qq --no-install-recommends abcmidi >/dev/null || abc=0
fi
build=$root/build-test-normal
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELODINE_WERROR=ON >/dev/null
cmake --build "$build" -j4 --target melo melodine import-compare >/dev/null

# The instrument set, as scripts/gm-bank.sh writes it.
gm=$build/instruments/gm
[ -f "$gm/GM001.TMB" ] || "$root/scripts/gm-bank.sh" "$build"
[ -f "$gm/GM001.TMB" ] || { echo "$0: no General MIDI set in $gm" >&2; exit 1; }

work=$build/import-check
rm -rf "$work"
mkdir -p "$work/songs" "$work/sound"
ln -s "$gm" "$work/sound/TMB"   # SOUND/TMB is where the compiler looks
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && apt-get download freedoom >/dev/null 2>&1 && dpkg-deb -x freedoom_*.deb x)
for wad in "$tmp"/x/usr/share/games/doom/freedoom1.wad "$tmp"/x/usr/share/games/doom/freedoom2.wad; do
  name=$(basename "$wad" .wad)
  mkdir -p "$tmp/$name"
  "$root/scripts/wad-extract.sh" "$wad" 'D_*' "$tmp/$name" >/dev/null
  for lump in "$tmp/$name"/*.lmp; do
    magic=$(head -c 4 "$lump" | od -An -c | tr -d ' ')
    song=${name}_$(basename "$lump" .lmp)
    case $magic in
      MThd) cp "$lump" "$work/songs/$song.mid" ;;
      MUS*) echo "$song: a MUS lump, not MIDI; left out" >&2 ;;
      *) echo "$song: neither MIDI nor MUS; left out" >&2 ;;
    esac
  done
done

cd "$work/songs"
failed=0
printf '%-24s %6s %8s %6s %8s %6s %7s' song in distinct kept dropped merged kept%
[ $abc -eq 1 ] && printf ' | %-22s | %-22s' "melo: kept% mean max ms" "abc: kept% mean max ms"
printf '\n'
shares=()
for mid in *.mid; do
  song=${mid%.mid}
  if ! "$build/src/melo/melo" import "$mid" -o "$song.ftm" 2>"$song.report"; then
    echo "$song: import failed: $(cat "$song.report")"; failed=1; continue
  fi
  if ! SOUND=$work/sound "$build/src/melodine" "$song" /M0 >"$song.log" || grep -qiE "error|warning" "$song.log"; then
    echo "$song: does not compile:"; cat "$song.log"; failed=1; continue
  fi
  read -r in distinct kept dropped merged share reported sounded < <("$build/tools/import-compare/import-compare" "$mid" "$song.ork")
  if [ "$reported" != "$sounded" ]; then
    echo "$song: the report says $reported notes out, the module holds $sounded"; failed=1
  fi
  shares+=("$share")
  printf '%-24s %6s %8s %6s %8s %6s %7s' "$song" "$in" "$distinct" "$kept" "$dropped" "$merged" "$share"
  if [ $abc -eq 1 ]; then
    read -r _ _ mk mm mx < <("$build/tools/import-compare/import-compare" --seconds "$mid" "$song.ork")
    ak=- am=- ax=-
    if midi2abc -f "$mid" -o "$song.abc" >/dev/null 2>&1 && abc2midi "$song.abc" -o "$song.abc.mid" >/dev/null 2>&1 &&
      [ -f "$song.abc.mid" ]; then
      read -r _ _ ak am ax < <("$build/tools/import-compare/import-compare" --seconds "$mid" "$song.abc.mid" || echo "- - - - -")
    fi
    printf ' | %6s %7s %7s | %6s %7s %7s' "$mk" "$mm" "$mx" "$ak" "$am" "$ax"
  fi
  printf '\n'
done
summary=$(printf '%s\n' "${shares[@]}" | sort -n | awk '{a[NR]=$1} END {
  m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
  printf "%d songs: median kept %.1f %%, smallest %.1f %%\n", NR, m, a[1]
  exit !(m >= 95 && a[1] >= 85) }') || failed=1
echo "$summary"
exit $failed
