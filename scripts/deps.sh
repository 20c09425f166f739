#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
#   scripts/deps.sh build|test|tools|web
# As root it runs apt-get; otherwise it prints the command and stops.
set -euo pipefail

build=(cmake g++ make pkg-config libsdl2-dev libsndfile1-dev nlohmann-json3-dev libzip-dev libpng-dev libcairo2-dev)
test=("${build[@]}" googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev midicsv librsvg2-bin timidity
  vim neovim emacs-nox elpa-eglot
  musescore3 lilypond abcmidi abcm2ps libxml2-utils poppler-utils)
tools=("${test[@]}" libbenchmark-dev clang-tidy clang-format cppcheck time)
# The browser playground: the WebAssembly toolchain and a browser for its tests
# (node and npm come with the machine).
web=(cmake make emscripten chromium)

case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  tools) wanted=("${tools[@]}") ;;
  web) wanted=("${web[@]}") ;;
  *) echo "usage: $0 build|test|tools|web" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi
