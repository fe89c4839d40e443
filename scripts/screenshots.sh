#!/usr/bin/env bash
# Builds the screenshot program and renders every view in its states, at its layout's size, to
# out/screenshots/<ViewName>.png for review. Needs no display. Arguments pick scenes by name.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTREL_BUILD_DIR:-$here/build/test}"
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON -DVANTREL_UNITY_BUILD=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
cmake --build "$build" --target vantrel-screenshots -j "${JOBS:-4}"

export QT_QPA_PLATFORM=offscreen
export VANTREL_SCREENSHOT_DIR="${VANTREL_SCREENSHOT_DIR:-$here/out/screenshots}"
# Qt and fontconfig keep caches for the life of the process; a sanitizer build would list them.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
"$build/bin/vantrel-screenshots" "$@"
