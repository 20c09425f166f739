#!/usr/bin/env bash
# Makes the General MIDI instrument set in a build tree: BUILD_DIR/instruments/gm/
# with GM001.TMB to GM128.TMB, GMD35.TMB to GMD81.TMB and INDEX.TXT, for
# scores that write [INS=GM041].
#   scripts/gm-bank.sh [BUILD_DIR]      (default: build-test-normal)
# The instruments come from the GENMIDI lump of freedoom2.wad in the Debian
# package freedoom (BSD licence). The package is only downloaded and
# unpacked in a temporary directory, never installed; the bank is kept as
# BUILD_DIR/instruments/GENMIDI.op2, so later runs skip the download. It is
# never part of the source.
# Exit status: 0 done, 1 failure, 2 a wrong command line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
[ $# -le 1 ] || { echo "usage: $0 [BUILD_DIR]" >&2; exit 2; }
build=${1:-$root/build-test-normal}
fail() { echo "$0: $*" >&2; exit 1; }

melo=$build/src/melo/melo
[ -x "$melo" ] || fail "$melo: not built (cmake --build $build --target melo)"
instruments=$build/instruments
bank=$instruments/GENMIDI.op2

if [ ! -s "$bank" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  # apt fetches as its own user when it can write the directory.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$tmp"; fi
  if ! apt-cache show freedoom >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || fail "the package freedoom is unknown to apt; run apt-get update as root"
    apt-get update -qq
  fi
  (cd "$tmp" && apt-get download -qq freedoom) || fail "apt-get download freedoom failed"
  debs=("$tmp"/freedoom_*.deb)
  [ -f "${debs[0]}" ] || fail "apt-get download freedoom left no package"
  dpkg-deb -x "${debs[0]}" "$tmp/unpacked" || fail "${debs[0]}: cannot unpack"
  wad=$(find "$tmp/unpacked" -name freedoom2.wad -print -quit)
  [ -n "$wad" ] || fail "${debs[0]}: holds no freedoom2.wad"
  mkdir -p "$tmp/lumps" "$instruments"
  "$root/scripts/wad-extract.sh" "$wad" GENMIDI "$tmp/lumps"
  # Into place under a temporary name beside it, so a cut-off copy never
  # passes for the cached bank.
  cp "$tmp/lumps/GENMIDI.lmp" "$bank.part"
  mv -f "$bank.part" "$bank"
fi

"$melo" bank import "$bank" "$instruments/gm"
