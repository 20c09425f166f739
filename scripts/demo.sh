#!/usr/bin/env bash
# Builds melodine, compiles a bundled example score and plays it. Without an
# audio device the music is rendered to out/NAME.wav instead; ORKPLAY=FILE.wav
# renders it there in any case.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-ode}
"$root/scripts/deps.sh" build
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DMELODINE_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" >/dev/null
# A file named relative to where the script was started, not to the copy.
if [[ -n "${ORKPLAY:-}" && "$ORKPLAY" != /* && "$ORKPLAY" != none ]]; then export ORKPLAY="$PWD/$ORKPLAY"; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/." "$work/"
mkdir -p "$root/out"
cd "$work"
if ! "$root/build/src/melodine" "$name" /P; then
  echo "No audio device: rendering to out/$name.wav instead."
  ORKPLAY="$root/out/$name.wav" "$root/build/src/melodine" "$name" /P /M0
fi
cp ./*.ork ./*.ORK "$root/out/" 2>/dev/null || true
echo "Module written to out/."
