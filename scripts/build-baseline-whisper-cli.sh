#!/usr/bin/env bash
# Builds whisper.cpp's command-line program from the pinned sources exactly as a user builds it
# (no options: its defaults, which optimise for this machine's processor), for the transcription
# benchmark to run beside the product. It goes under a prefix of its own, apart from the libraries
# the project links, and is built once; runs that meet wait for the first to finish.
# VANTREL_THIRDPARTY_JOBS limits the parallel jobs (all processors by default).
# Usage: build-baseline-whisper-cli.sh <unpacked whisper.cpp source> <install prefix>
set -euo pipefail

src="$1"
prefix="$2"
stamp="$prefix/.built"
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

# Only where the shared libraries are found is chosen here: in lib/ beside the program's bin/.
cmake -S "$src" -B "$work" -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON -DCMAKE_INSTALL_RPATH='$ORIGIN/../lib' \
  >"$work/configure.log" 2>&1
cmake --build "$work" -j "$jobs" --target whisper-cli >"$work/build.log" 2>&1
mkdir -p "$staging/bin" "$staging/lib"
cp "$work/bin/whisper-cli" "$staging/bin/"
find "$work" -name '*.so*' \( -type f -o -type l \) -exec cp -P {} "$staging/lib/" \;
touch "$staging/.built"
rm -rf "$prefix"
mv "$staging" "$prefix"
rm -rf "$work"
