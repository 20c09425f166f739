#!/usr/bin/env bash
# The whole player's cost while it plays to the audio device: orkplay on a
# terminal (a pseudo-terminal from script(1)) plays a compiled example for
# a while; its CPU time (all threads) and its threads' wake-ups are read
# from /proc. Without a sound card set SDL_AUDIODRIVER=dummy (the default
# here), which takes samples at the device's pace.
#   scripts/player_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The example plays for a little over a minute.
cp -r "$root/examples/ode.ftm" "$root/examples/instruments" "$work/"
(cd "$work" && "$build/src/melodine" ode /M0 >/dev/null)
module=$(find "$work" -maxdepth 1 -iname ode.ork | head -1)
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
unset ORKPLAY
# script(1) ends at the end of its input: keep it open meanwhile.
script -qec "exec $build/tools/orkplay/orkplay $module" /dev/null >/dev/null < <(sleep $((seconds + 10))) &
shell=$!
sleep 2
pid=$(pgrep -f "^$build/tools/orkplay/orkplay $module" | head -1)
echo "orkplay: pid $pid ($(cat /proc/$pid/comm))" >&2
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
wakes() { cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
t0=$(ticks) w0=$(wakes) s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks) w1=$(wakes) s1=$(date +%s.%N)
kill "$pid" 2>/dev/null || true
wait "$shell" 2>/dev/null || true
awk -v t="$((t1 - t0))" -v w="$((w1 - w0))" -v a="$s0" -v b="$s1" -v hz="$(getconf CLK_TCK)" \
  -v drv="$SDL_AUDIODRIVER" 'BEGIN {
    s = b - a
    printf "orkplay to SDL %s: %.2f %% of a core (all threads), %.0f wake-ups a second, over %.0f s\n",
      drv, 100 * t / hz / s, w / s, s }'
