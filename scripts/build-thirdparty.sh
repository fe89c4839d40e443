#!/usr/bin/env bash
# Builds ggml, whisper (with its Parakeet engine) and the llama core once, in Release and without
# sanitizers, and installs them under a prefix keyed by the pinned version.
# Later runs find the stamp and return at once, so every build of the project on this machine
# reuses the same libraries; runs that meet wait for the first to finish. The prefix only appears
# once complete. VANTREL_THIRDPARTY_JOBS limits the parallel jobs (all processors by default).
# With "baseline" it builds instead whisper.cpp's command-line program exactly as a user builds it
# (no options: its defaults, which optimise for this machine's processor), under a prefix of its
# own, for the transcription benchmark to run beside the product.
# Usage: build-thirdparty.sh <unpacked whisper.cpp source> <install prefix> [baseline]
set -euo pipefail

src="$1"
prefix="$2"
kind="${3:-libraries}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Bump when the flags below change, so a stale build is not reused.
recipe="3"
[ "$kind" = baseline ] && recipe="baseline-1"
# Both builds use this processor's instructions, so they are only reused on a processor with the
# same ones (cmake/VantrelThirdParty.cmake checks the same file).
processor="$(grep -m1 -E '^(flags|Features)' /proc/cpuinfo || true)"
stamp="$prefix/.built-$recipe"
if [ -f "$stamp" ] && [ "$(cat "$prefix/.processor" 2>/dev/null)" != "$processor" ]; then
  rm -f "$stamp"
fi
[ -f "$stamp" ] && exit 0

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$stamp" ] && exit 0

jobs="${VANTREL_THIRDPARTY_JOBS:-$(nproc)}"
work="$prefix.work"
staging="$prefix.new"
rm -rf "$work" "$staging"
mkdir -p "$work"

finish() {
  printf '%s\n' "$processor" >"$staging/.processor"
  touch "$staging/.built-$recipe"
  rm -rf "$prefix"
  mv "$staging" "$prefix"
  rm -rf "$work"
}

if [ "$kind" = baseline ]; then
  # Only where the shared libraries are found is chosen here: in lib/ beside the program's bin/.
  cmake -S "$src" -B "$work" -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON -DCMAKE_INSTALL_RPATH='$ORIGIN/../lib' \
    >"$work/configure.log" 2>&1
  cmake --build "$work" -j "$jobs" --target whisper-cli >"$work/build.log" 2>&1
  mkdir -p "$staging/bin" "$staging/lib"
  cp "$work/bin/whisper-cli" "$staging/bin/"
  find "$work" -name '*.so*' \( -type f -o -type l \) -exec cp -P {} "$staging/lib/" \;
  finish
  exit 0
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Code for this machine's processor, as whisper.cpp builds by default: a portable build's decoding
# steps took 1.6 times as long. ggml runs its graphs on OpenMP's thread pool, as whisper.cpp builds
# by default: OpenMP's barrier can sleep, where ggml's own pool spins on, which on a busy machine
# makes every step wait for the thread that lost its processor. Our programs choose how its threads
# wait and how many run (Platform/Foundation/OpenMPWaitPolicy.cpp).
common=(-G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DBUILD_SHARED_LIBS=OFF -DGGML_NATIVE=ON -DGGML_OPENMP=ON
  -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF -DWHISPER_ALL_WARNINGS=OFF -DWHISPER_CURL=OFF
  -DWHISPER_SDL2=OFF)
cmake -S "$src" -B "$work/whisper" "${common[@]}" -DCMAKE_INSTALL_PREFIX="$staging" \
  -DWHISPER_BUILD_EXAMPLES=OFF >"$work/whisper.log" 2>&1
cmake --build "$work/whisper" -j "$jobs" >>"$work/whisper.log" 2>&1
cmake --install "$work/whisper" >>"$work/whisper.log" 2>&1

cmake -S "$here/cmake/thirdparty/llama" -B "$work/llama" -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DLLAMA_SOURCE_DIR="$src/examples/talk-llama" -DCMAKE_PREFIX_PATH="$staging" >"$work/llama.log" 2>&1
cmake --build "$work/llama" -j "$jobs" >>"$work/llama.log" 2>&1
cmake --install "$work/llama" >>"$work/llama.log" 2>&1

finish
