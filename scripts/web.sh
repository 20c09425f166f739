#!/usr/bin/env bash
# The browser playground (web/): the project's C++ built to WebAssembly with
# emscripten, bundled with the page by esbuild.
#   scripts/web.sh build          builds the page into web/dist/
#   scripts/web.sh serve [PORT]   builds it and serves it on 127.0.0.1
#   scripts/web.sh test           builds it and runs the browser tests
#   scripts/web.sh bench          builds it and prints the page's figures
# The tests and the benchmark compare with the native programs of the build
# in MELODINE_NATIVE_BUILD (default build/, built here when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=$root/web
wasm_build=$root/build-web
command=${1:-build}

# emscripten's tools run on this node, which needs Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build_page() {
  "$root/scripts/deps.sh" web
  # For size (the page's budget), the synthesizer for speed (web/CMakeLists.txt).
  emcmake cmake -S "$root" -B "$wasm_build" -DCMAKE_BUILD_TYPE=MinSizeRel -DMELODINE_AUDIO=OFF \
    -DMELODINE_TESTS=OFF >/dev/null
  cmake --build "$wasm_build" --target melodine_web melodine_staff_web -j4
  # npm ci only when the lock file changed since the last install.
  if ! cmp -s "$web/package-lock.json" "$web/node_modules/.melodine-lock"; then
    (cd "$web" && npm ci --no-audit --no-fund)
    cp "$web/package-lock.json" "$web/node_modules/.melodine-lock"
  fi
  node "$web/build.mjs" "$wasm_build/web/melodine.wasm"
  echo "web: built into $web/dist/"
}

native_build() {
  local dir=${MELODINE_NATIVE_BUILD:-$root/build}
  local programs=(src/melodine src/melo/melo tools/orkplay/orkplay tools/ork2mid/ork2mid tools/orkdump/orkdump) p missing=0
  for p in "${programs[@]}"; do [ -x "$dir/$p" ] || missing=1; done
  if [ "$missing" -eq 1 ]; then
    "$root/scripts/deps.sh" build
    cmake -S "$root" -B "$dir" -DMELODINE_TESTS=OFF >/dev/null
    cmake --build "$dir" -j4 --target melodine melo orkplay ork2mid orkdump >/dev/null
  fi
  echo "$dir"
}

case "$command" in
  build) build_page ;;
  serve)
    build_page
    exec node "$web/static-server.mjs" "$web/dist" "${2:-8716}"
    ;;
  test)
    build_page
    MELODINE_NATIVE_BUILD=$(native_build) node --test "$web"/test/*.test.mjs
    ;;
  bench)
    build_page
    MELODINE_NATIVE_BUILD=$(native_build) node "$web/bench.mjs"
    ;;
  *)
    echo "usage: $0 build|serve [PORT]|test|bench" >&2
    exit 2
    ;;
esac
