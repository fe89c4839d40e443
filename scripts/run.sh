#!/usr/bin/env bash
# Sets up the machine, builds everything in Release, and runs the main job: the shader plug-in,
# loaded by the headless effect host, renders three seconds of its built-in Plasma shader over a
# generated test clip into PNG frames on the GPU, then its built-in multipass Frame and a rack of three
# built-ins for a second each, and the drawing plug-in draws three seconds of the
# demo drawing in docs/examples over the same clip; then the local AI helper is started on a private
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

# The multipass built-in "Frame" and a rack of three built-ins (Plasma, then Frame around it, then
# Magic Move turning the result in 3D), each as its library card shows it. Their blurs and rings of
# taps cost far more than Plasma on a CPU-only Vulkan device, so these runs are one second at 960x540.
frame_frames="${VANTREL_RUN_FRAME_OUTPUT:-$here/out/lumeth-frame}"
rm -f "$frame_frames"/frame-*.png
"$build/bin/fxrender" --plugin "$build/lib/Lumeth.so" --source pattern --size 960x540 --fps 24 --duration 1 \
    --lumeth-builtin Frame --output "$frame_frames/frame-%04d.png"
echo "Lumeth Frame frames: $frame_frames"
rack_frames="${VANTREL_RUN_RACK_OUTPUT:-$here/out/lumeth-rack}"
rm -f "$rack_frames"/frame-*.png
"$build/bin/fxrender" --plugin "$build/lib/Lumeth.so" --source pattern --size 960x540 --fps 24 --duration 1 \
    --lumeth-builtin "Plasma,Frame,Magic Move" --output "$rack_frames/frame-%04d.png"
echo "Lumeth rack frames: $rack_frames"

# The drawing's layers are written as JSON; skorra-layers turns them into the layer parameter.
skorra_frames="${VANTREL_RUN_SKORRA_OUTPUT:-$here/out/skorra-demo}"
rm -f "$skorra_frames"/frame-*.png
skorra_layers="$(mktemp /tmp/vq-skorra-layers-XXXXXX)"
"$build/bin/skorra-layers" "$here/docs/examples/skorra-demo.json" > "$skorra_layers"
"$build/bin/fxrender" --plugin "$build/lib/Skorra.so" --source pattern --size 1280x720 --fps 24 --duration 3 \
    --param 211=@"$skorra_layers" --output "$skorra_frames/frame-%04d.png"
rm -f "$skorra_layers"
echo "Skorra frames: $skorra_frames"

scratch="$(mktemp -d /tmp/vq-run-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
socket="$scratch/qvai.sock"
"$build/bin/qv-ai-helper" --socket "$socket" &
helper=$!
"$build/bin/vantrel-helper-probe" --socket "$socket" --shutdown
wait "$helper"
echo "qv-ai-helper exited with status $?"
VANTREL_GROUP_CONTAINER="$scratch/empty-group" "$build/bin/vantrel-helper-probe"
