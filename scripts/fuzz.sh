#!/usr/bin/env bash
# Builds one fuzz target of fuzz/ with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build/fuzz), and runs it for a while, starting from its seeds and
# regression inputs. New coverage collects in build/fuzz/corpus/TARGET; an input that fails is
# written to build/fuzz/findings/TARGET/ and the run stops: mend the fault, and keep the input in
# fuzz/TARGET/regress/, which ctest replays (label Fuzz).
#   scripts/fuzz.sh TARGET [SECONDS]   SECONDS defaults to 300
#   scripts/fuzz.sh --list             the targets
# More libFuzzer options may follow in FUZZ_ARGS (e.g. FUZZ_ARGS='-max_len=65536'); VANTREL_FUZZ_JOBS
# limits the build's parallel jobs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

targets() { find "$here/fuzz" -mindepth 2 -maxdepth 2 -name '*Fuzz.cpp' -printf '%h\n' | xargs -n1 basename | sort; }
if [ "${1:-}" = "--list" ]; then targets; exit 0; fi
if [ $# -lt 1 ] || [ ! -d "$here/fuzz/${1:-}" ]; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS]; targets:" $(targets) >&2
  exit 2
fi
target="$1"
seconds="${2:-300}"

# The bootstrap installs Debian's clang-16 with its fuzzer and sanitizer runtimes, and the rest the
# build needs; it does nothing when all is there.
"$here/scripts/bootstrap.sh"

build="$here/build/fuzz"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DCMAKE_C_FLAGS_DEBUG=-O1 \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DVANTREL_SANITIZE=ON -DVANTREL_FUZZ=ON \
  -DVANTREL_UNITY_BUILD=ON -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${VANTREL_FUZZ_JOBS:-$(nproc)}" --target "fuzz-$target"

corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
dictionary=()
[ -f "$here/fuzz/$target/$target.dict" ] && dictionary=("-dict=$here/fuzz/$target/$target.dict")
# shellcheck disable=SC2086
exec "$build/bin/fuzz-$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
  -artifact_prefix="$findings/" "${dictionary[@]}" ${FUZZ_ARGS:-} "$corpus" "$here/fuzz/$target/seeds" "$here/fuzz/$target/regress"
