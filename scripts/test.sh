#!/usr/bin/env bash
# Sets up the machine, builds everything in Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer (with clang, each target's files compiled eight to a unit, which builds
# the tree in a fraction of the time g++ file by file takes), and runs every test. Extra arguments go
# to ctest (e.g. -L VantrelAI).
#   --release   builds in Release without sanitizers with the default compiler (build/test-release,
#               eight files to a unit as well) and runs the same tests, optimised as the programs
#               users run are
#   --shuffle   runs the tests of each process in a random order (the seed is printed)
# One test alone: GTEST_FILTER='Suite.Name' bash scripts/test.sh -L <its area>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

config=(-DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON -DVANTREL_UNITY_BUILD=ON -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16)
build="${VANTREL_BUILD_DIR:-$here/build/test}"
ctest_args=()
for argument in "$@"; do
  case "$argument" in
    --release)
      config=(-DCMAKE_BUILD_TYPE=Release -DVANTREL_SANITIZE=OFF -DVANTREL_UNITY_BUILD=ON)
      build="${VANTREL_BUILD_DIR:-$here/build/test-release}" ;;
    --shuffle)
      export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="${GTEST_RANDOM_SEED:-$((RANDOM % 99999 + 1))}"
      echo "test.sh: shuffling with GTEST_RANDOM_SEED=$GTEST_RANDOM_SEED" ;;
    *) ctest_args+=("$argument") ;;
  esac
done

"$here/scripts/bootstrap.sh"
cmake -S "$here" -B "$build" -G Ninja "${config[@]}"
cmake --build "$build" -j "$(nproc)"

# Tests that need the Secret Service get a private D-Bus session with its own keyring. The
# sanitizers' settings are built into the programs (cmake/SanitizerDefaults.cpp), and ctest gives
# each test program the offscreen platform.
cd "$build"
"$here/scripts/with-test-session.sh" ctest --output-on-failure -j "$(nproc)" "${ctest_args[@]}"
