#!/usr/bin/env bash
# Sets up the machine, builds everything in Release, and runs the main job: the shader plug-in,
# loaded by the headless effect host, renders three seconds of its built-in Plasma shader over a
# generated test clip into PNG frames on the GPU; then the local AI helper is started on a private
# socket, a client asks it for its status over the real wire protocol and asks it to shut down,
# and the protocol runs once more through a socket pair without a helper.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/bootstrap.sh"

build="${VANTREL_BUILD_DIR:-$here/build/release}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

frames="${VANTREL_RUN_OUTPUT:-$here/out/lumeth-plasma}"
rm -f "$frames"/frame-*.png
"$build/bin/fxrender" --plugin "$build/lib/Lumeth.so" --source pattern --size 1280x720 --fps 24 --duration 3 \
    --output "$frames/frame-%04d.png"
echo "Lumeth frames: $frames"

scratch="$(mktemp -d /tmp/vq-run-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
socket="$scratch/qvai.sock"
"$build/bin/qv-ai-helper" --socket "$socket" &
helper=$!
"$build/bin/vantrel-helper-probe" --socket "$socket" --shutdown
wait "$helper"
echo "qv-ai-helper exited with status $?"
VANTREL_GROUP_CONTAINER="$scratch/empty-group" "$build/bin/vantrel-helper-probe"
