#!/usr/bin/env bash
# Builds ggml, whisper (with its Parakeet engine) and the llama core once, in Release and without
# sanitizers, and installs them under a prefix keyed by the pinned version. Later runs find the
# stamp and return at once, so every build of the project on this machine reuses the same libraries.
# Usage: build-thirdparty.sh <unpacked whisper.cpp source> <install prefix>
set -euo pipefail

src="$1"
prefix="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Bump when the flags below change, so a stale build is not reused.
recipe="1"
stamp="$prefix/.built-$recipe"
[ -f "$stamp" ] && exit 0

jobs="$(nproc)"
work="$prefix.work"
rm -rf "$work" "$prefix"
mkdir -p "$work"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Portable CPU code (no -march=native), so the cache stays valid if it moves to a similar machine;
# ggml's own thread pool instead of OpenMP keeps the sanitizer builds of our tests quiet.
cmake -S "$src" -B "$work/whisper" -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DBUILD_SHARED_LIBS=OFF -DGGML_NATIVE=OFF -DGGML_OPENMP=OFF \
  -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_EXAMPLES=OFF -DWHISPER_BUILD_SERVER=OFF \
  -DWHISPER_ALL_WARNINGS=OFF -DWHISPER_CURL=OFF -DWHISPER_SDL2=OFF >"$work/whisper.log" 2>&1
cmake --build "$work/whisper" -j "$jobs" >>"$work/whisper.log" 2>&1
cmake --install "$work/whisper" >>"$work/whisper.log" 2>&1

cmake -S "$here/cmake/thirdparty/llama" -B "$work/llama" -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DLLAMA_SOURCE_DIR="$src/examples/talk-llama" -DCMAKE_PREFIX_PATH="$prefix" >"$work/llama.log" 2>&1
cmake --build "$work/llama" -j "$jobs" >>"$work/llama.log" 2>&1
cmake --install "$work/llama" >>"$work/llama.log" 2>&1

rm -rf "$work"
touch "$stamp"
