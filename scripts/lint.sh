#!/usr/bin/env bash
# Static analysis: clang-tidy over the compile database, clang-format in
# dry-run mode, cppcheck. Fails on any finding.
#   scripts/lint.sh [seam|tidy|format|cppcheck]...   (all four by default)
# seam: every program's code (src, tools) reaches the operating system
# only through src/platform.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" tools || exit 1
build=${MELODINE_LINT_BUILD_DIR:-$root/build-lint}
checks=("$@")
[ ${#checks[@]} -eq 0 ] && checks=(seam tidy format cppcheck)

# The project's own sources, tracked or new (not ignored).
list_files() {
  if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$root" ls-files && git -C "$root" ls-files --others --exclude-standard
  else
    (cd "$root" && find src tools tests bench fuzz -type f 2>/dev/null)
  fi
}
mapfile -t sources < <(list_files | grep -E '^(src|tools|tests|bench|fuzz)/.*\.(cpp|h)$' | sort -u)
# Sources that are compiled (headers are checked through them).
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')

# clang's own flags, so that clang-tidy reads the database as the compiler did;
# the fuzz targets and benchmarks are in it too.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DMELODINE_FUZZ=ON -DMELODINE_BENCH=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || exit 1

failed=0
for check in "${checks[@]}"; do
  case "$check" in
    seam)
      echo "== platform seam"
      out=$(cd "$root" && grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|fcntl\.h|sys/[^>]*|termios\.h|dirent\.h|dlfcn\.h|poll\.h)>' \
        $(printf '%s\n' "${sources[@]}" | grep -E '^(src|tools)/' | grep -v '^src/platform/') 2>/dev/null)
      if [ -n "$out" ]; then
        echo "$out"
        echo "platform seam: $(echo "$out" | wc -l) system headers outside src/platform"
        failed=1
      fi
      ;;
    tidy)
      echo "== clang-tidy"
      out=$(cd "$root" && run-clang-tidy -quiet -p "$build" -j"$(nproc)" \
        "$(printf '%s|' "${units[@]}" | sed 's/|$//; s/\./\\./g; s/^/(/; s/$/)$/')" 2>/dev/null |
        sed 's/\x1b\[[0-9;]*m//g' | grep -E '^/.*: (warning|error):' | sort -u)
      if [ -n "$out" ]; then
        echo "$out"
        echo "clang-tidy: $(echo "$out" | wc -l) findings"
        failed=1
      fi
      ;;
    format)
      echo "== clang-format"
      out=$(cd "$root" && clang-format --dry-run -Werror "${sources[@]}" 2>&1 | grep -E ': error:')
      if [ -n "$out" ]; then
        echo "$out" | sed -E 's/^([^:]+):.*/\1/' | sort | uniq -c | sed 's/^/  /'
        echo "clang-format: $(echo "$out" | wc -l) places in $(echo "$out" | sed -E 's/:.*//' | sort -u | wc -l) files"
        failed=1
      fi
      ;;
    cppcheck)
      echo "== cppcheck"
      # The database holds only the project's own units. A run that fails
      # (an option it refuses, no file matched) fails the lint, rather than
      # passing for having found nothing.
      out=$(cd "$root" && cppcheck --project="$build/compile_commands.json" -q --std=c++20 \
        --enable=warning,performance,portability --inline-suppr --library=googletest \
        --suppress=missingIncludeSystem --suppress='*:/usr/*' --error-exitcode=3 \
        --template='{file}:{line}: {severity}: {message} [{id}]' -j"$(nproc)" 2>&1)
      status=$?
      if [ -n "$out" ] || [ "$status" -ne 0 ]; then
        echo "$out"
        echo "cppcheck: exit $status, $(echo "$out" | grep -cE '^[^:]+:[0-9]+: ') findings"
        failed=1
      fi
      ;;
    *) echo "unknown check: $check" >&2; exit 2 ;;
  esac
done
[ $failed -eq 0 ] && echo "lint: clean"
exit $failed
