#!/usr/bin/env bash
# The whole player's cost while it plays to the audio device: orkplay, then
# `melo play` on the same score, each on a terminal (a pseudo-terminal from
# script(1)) for a while; their CPU time (all threads) and their threads'
# wake-ups are read from /proc, and melo's are given as a ratio of
# orkplay's. Without a sound card set SDL_AUDIODRIVER=dummy (the default
# here), which takes samples at the device's pace.
#   scripts/player_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The example plays for a little over a minute.
cp -r "$root/examples/ode.ftm" "$root/examples/instruments" "$work/"
(cd "$work" && "$build/src/melodine" ode /M0 >/dev/null)
module=$(find "$work" -maxdepth 1 -iname ode.ork | head -1)
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
unset ORKPLAY

# measure NAME COMMAND...: prints "TICKS WAKES SECONDS" of its run.
measure() {
  local name=$1
  shift
  # script(1) ends at the end of its input: keep it open meanwhile.
  (cd "$work" && script -qec "exec $*" /dev/null >/dev/null < <(sleep $((seconds + 10)))) &
  local shell=$! pid=
  sleep 2
  pid=$(pgrep -f "^$*" | head -1)
  echo "$name: pid $pid ($(cat /proc/$pid/comm))" >&2
  ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  wakes() { cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
  local t0 w0 s0 t1 w1 s1
  t0=$(ticks) w0=$(wakes) s0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(ticks) w1=$(wakes) s1=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  wait "$shell" 2>/dev/null || true
  echo "$((t1 - t0)) $((w1 - w0)) $(awk -v a="$s0" -v b="$s1" 'BEGIN {print b - a}')"
}
read -r ot ow os < <(measure orkplay "$build/tools/orkplay/orkplay" "$module")
read -r mt mw ms < <(measure "melo play" "$build/src/melo/melo" play ode.ftm)
awk -v ot="$ot" -v ow="$ow" -v os="$os" -v mt="$mt" -v mw="$mw" -v ms="$ms" -v hz="$(getconf CLK_TCK)" \
  -v drv="$SDL_AUDIODRIVER" 'BEGIN {
    oc = 100 * ot / hz / os; mc = 100 * mt / hz / ms
    printf "orkplay to SDL %s:   %.2f %% of a core (all threads), %.0f wake-ups a second, over %.0f s\n",
      drv, oc, ow / os, os
    printf "melo play to SDL %s: %.2f %% of a core (all threads), %.0f wake-ups a second, over %.0f s\n",
      drv, mc, mw / ms, ms
    printf "melo play / orkplay: %.2f x the CPU (target <= 1.1), %.2f x the wake-ups (target <= 1)\n",
      (oc > 0 ? mc / oc : 0), (ow > 0 ? (mw / ms) / (ow / os) : 0) }'
