#!/usr/bin/env bash
# The differential runner finds nothing when both sides are the same binary,
# and finds each kind of difference that a wrapped melodine introduces: a
# changed message, a changed exit status, a changed module, and a module left
# after an error (that one with the wrapper on both sides, so that only the
# check after an error can see it).
#   run_cases_test.sh MELODINE MELODINE_DIFF_CASES INSTRUMENTS_DIR
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 MELODINE MELODINE_DIFF_CASES INSTRUMENTS_DIR" >&2; exit 2; }
melodine=$(realpath "$1")
generator=$(realpath "$2")
instruments=$3
runner=$(dirname "$(realpath "$0")")/run_cases.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/melodine-runner-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

"$generator" --count 30 --instruments "$instruments" "$tmp/cases" >/dev/null
total=$(find "$tmp/cases" -mindepth 1 -maxdepth 1 -type d | wc -l)

failed=0
expect() {  # expect WHAT STATUS PATTERN REFERENCE CANDIDATE
  local out status=0
  out=$("$runner" "$4" "$5" "$tmp/cases" "$tmp/keep" 2 2>&1) || status=$?
  if [ "$status" != "$2" ] || ! grep -q -- "$3" <<<"$out"; then
    echo "FAILED: $1: exit status $status (expected $2), output without \"$3\":"
    head -n 20 <<<"$out"
    failed=1
  else
    echo "ok: $1"
  fi
}

expect "the same binary on both sides" 0 "^diff-check: $total scores, all equal$" "$melodine" "$melodine"

# wrap NAME SHELL_CODE: melodine run as usual, then SHELL_CODE with its exit
# status in $status, in the working directory, its standard output in out.
wrap() {
  cat >"$tmp/$1" <<EOF
#!/usr/bin/env bash
PATH=/usr/bin:/bin
status=0
"$melodine" "\$@" >"$tmp/\$\$.out" || status=\$?
out=$tmp/\$\$.out
$2
cat "\$out"
rm -f "\$out"
exit "\$status"
EOF
  chmod +x "$tmp/$1"
}
wrap message 'sed -i "s/job completed/job complete/" "$out"'
wrap status '[ "$status" != 1 ] || status=0'
wrap module 'for m in *.ork *.ORK; do [ ! -f "$m" ] || printf x >>"$m"; done'
wrap module-kept '[ "$status" != 1 ] || printf x >KEPT.ORK'

expect "a changed message" 1 "Files reference/stdout and candidate/stdout differ" "$melodine" "$tmp/message"
expect "a changed exit status" 1 "Files reference/status and candidate/status differ" "$melodine" "$tmp/status"
expect "a changed module" 1 "Files reference/files/.* and candidate/files/.* differ" "$melodine" "$tmp/module"
expect "a module left after an error" 1 "module left after an error: KEPT.ORK" "$tmp/module-kept" "$tmp/module-kept"
expect "the failing case kept to run again" 1 "again: cp -R $tmp/keep/" "$melodine" "$tmp/message"
exit $failed
