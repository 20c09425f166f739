#!/usr/bin/env bash
# Writes the lumps of a WAD file whose names match a shell pattern, each as
# OUTDIR/NAME.lmp, with standard tools only.
#   scripts/wad-extract.sh WAD LUMP_GLOB OUTDIR
# A WAD begins with a 12-byte header: a 4-byte id ("IWAD" or "PWAD"), the
# lump count and the directory's offset, both 32-bit little-endian. The
# directory holds one 16-byte entry per lump: its offset and size (32-bit
# little-endian) and its name in 8 bytes, padded with NULs.
# OUTDIR is made when missing. A file already there is left as it is when it
# holds the same bytes and refused otherwise; a name that the directory
# holds twice takes the later lump, as the game's own look-up does.
# Exit status: 0 when at least one lump matched, 1 on a damaged or unreadable
# file, a refused file or no match, 2 for a wrong command line.
set -euo pipefail

usage() { echo "usage: $0 WAD LUMP_GLOB OUTDIR" >&2; }
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  echo "usage: $0 WAD LUMP_GLOB OUTDIR"
  echo "Writes each lump of WAD whose name matches LUMP_GLOB (a shell pattern, e.g. 'D_*') to OUTDIR/NAME.lmp."
  exit 0
fi
[ $# -eq 3 ] || { usage; exit 2; }
wad=$1 glob=$2 outdir=$3

fail() { echo "$0: $wad: $*" >&2; exit 1; }
if ! [ -f "$wad" ] || ! [ -r "$wad" ]; then fail "cannot read the file"; fi
mkdir -p "$outdir" 2>/dev/null || true
[ -d "$outdir" ] || fail "the output directory $outdir is not a directory"

size=$(stat -c %s "$wad")
[ "$size" -ge 12 ] || fail "too short for a WAD header"
id=$(head -c 4 "$wad")
[ "$id" = IWAD ] || [ "$id" = PWAD ] || fail "not a WAD file (no IWAD or PWAD id)"

# Bytes as hex pairs, 16 a line.
hex_lines() { od -An -v -w16 -t x1 -j "$2" -N "$3" "$1"; }
# The little-endian number of four hex pairs.
u32() { echo $((0x$4$3$2$1)); }

read -r -a header < <(hex_lines "$wad" 4 8)
count=$(u32 "${header[@]:0:4}")
dir_offset=$(u32 "${header[@]:4:4}")
[ $((dir_offset + count * 16)) -le "$size" ] || fail "the directory lies beyond the end of the file"

mode=$(printf '%o' $((0666 & ~$(umask))))
tmp=
trap '[ -z "$tmp" ] || rm -f "$tmp"' EXIT
found=0
declare -A written=()
while read -r -a b; do
  [ ${#b[@]} -eq 16 ] || continue
  name=
  for x in "${b[@]:8:8}"; do
    [ "$x" = 00 ] && break
    printf -v c '%b' "\\x$x"
    name+=$c
  done
  # shellcheck disable=SC2053 # the pattern is meant to match as a glob
  [[ $name == $glob ]] || continue
  offset=$(u32 "${b[@]:0:4}")
  length=$(u32 "${b[@]:4:4}")
  [ $((offset + length)) -le "$size" ] || fail "lump $name lies beyond the end of the file"
  case $name in */* | . | .. | '') fail "lump name '$name' cannot be a file name" ;; esac
  tmp=$(mktemp "$outdir/.$name.XXXXXX")
  dd if="$wad" of="$tmp" bs=65536 iflag=skip_bytes,count_bytes skip="$offset" count="$length" status=none
  chmod "$mode" "$tmp"
  target=$outdir/$name.lmp
  if [ -e "$target" ] && [ -z "${written[$name]:-}" ]; then
    cmp -s "$tmp" "$target" || fail "$target is already there with other bytes; not replaced"
    rm -f "$tmp"
  else
    mv -f "$tmp" "$target"
  fi
  tmp=
  written[$name]=1
  found=$((found + 1))
done < <(hex_lines "$wad" "$dir_offset" $((count * 16)))
[ "$found" -gt 0 ] || fail "no lump matches '$glob'"
