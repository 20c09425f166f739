#!/usr/bin/env bash
# Builds melodine and compiles a bundled example score, then plays it
# (ORKPLAY=none skips the sound; ORKPLAY=out.wav renders it to a file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" build
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DMELODINE_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/." "$work/"
cd "$work"
"$root/build/src/melodine" "${1:-ode}" /P
mkdir -p "$root/out"
cp ./*.ORK ./*.ork "$root/out/" 2>/dev/null || true
echo "module copied to $root/out/"
