#!/usr/bin/env bash
# Sets up the machine, builds everything in Release, and runs the main job: the shader plug-in,
# loaded by the headless effect host, renders three seconds of its built-in Plasma shader over a
# generated test clip into PNG frames on the GPU, then its built-in multipass Frame and a rack of three
# built-ins for a second each, and the drawing plug-in draws three seconds of the
# demo drawing in docs/examples over the same clip; then the local AI helper is started on a private
# socket, a client asks it for its status over the real wire protocol and asks it to shut down,
# and the protocol runs once more through a socket pair without a helper. Then the caption tool
# runs without a window: two clips of speech made with espeak-ng, in a project written for them,
# are dropped on it, transcribed and exported as SRT and FCPXML, and the extension's window is drawn
# with that project dropped on it. Last, every view of the tools is drawn in its states as PNG files.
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

# The caption tool: the speech and the project that references it are made here, nothing is kept
# in the repository. The tool's state (settings, transcripts, the downloaded speech model) stays in
# state/ between runs.
captions="${VANTREL_RUN_CAPTIONS_OUTPUT:-$here/out/captions}"
rm -rf "$captions/media" "$captions/exports"
mkdir -p "$captions/media"
espeak-ng -v en-us -s 150 -w "$captions/media/welcome.wav" \
    "Welcome to the caption tool. This clip was spoken by a speech synthesizer."
espeak-ng -v en-gb -s 140 -w "$captions/media/closing.wav" \
    "The second clip follows the first one. Thank you for watching."
# Clip lengths in whole frames of the project's 25 frames per second.
frames() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" | awk '{ printf "%d", $1 * 25 }'; }
first=$(frames "$captions/media/welcome.wav")
second=$(frames "$captions/media/closing.wav")
media_url="file://$(printf '%s' "$captions/media" | sed 's/%/%25/g; s/ /%20/g')"
cat > "$captions/project.fcpxml" <<FCPXML
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.11">
  <resources>
    <format id="r1" name="FFVideoFormat1080p25" frameDuration="100/2500s" width="1920" height="1080"/>
    <asset id="r2" name="Welcome" start="0s" duration="$((first * 100))/2500s" hasAudio="1" audioSources="1" audioChannels="1" audioRate="22050">
      <media-rep kind="original-media" src="$media_url/welcome.wav"/>
    </asset>
    <asset id="r3" name="Closing" start="0s" duration="$((second * 100))/2500s" hasAudio="1" audioSources="1" audioChannels="1" audioRate="22050">
      <media-rep kind="original-media" src="$media_url/closing.wav"/>
    </asset>
  </resources>
  <project name="Synthesized Interview">
    <sequence format="r1" duration="$(((first + second) * 100))/2500s" tcStart="0s">
      <spine>
        <asset-clip ref="r2" name="Welcome" offset="0s" start="0s" duration="$((first * 100))/2500s" audioRole="dialogue"/>
        <asset-clip ref="r3" name="Closing" offset="$((first * 100))/2500s" start="0s" duration="$((second * 100))/2500s" audioRole="dialogue"/>
      </spine>
    </sequence>
  </project>
</fcpxml>
FCPXML
"$build/bin/quen-captions" --project "$captions/project.fcpxml" --out "$captions/exports" \
    --state "$captions/state" --language en
echo "Caption project: $captions/project.fcpxml"
echo "Caption exports (SRT, captions FCPXML, titles FCPXML): $captions/exports"

# The extension's window with the same project dropped on it, rendered without a display; with
# VANTREL_RUN_OPEN_WINDOW=1 and a display, the window also opens for a look (close it to go on).
QT_QPA_PLATFORM=offscreen "$build/bin/quen-window" --state "$captions/state" --project "$captions/project.fcpxml" \
    --screenshot "$captions/extension-window.png"
echo "Extension window after the drop: $captions/extension-window.png"
if [ "${VANTREL_RUN_OPEN_WINDOW:-0}" = 1 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "$build/bin/quen-window" --state "$captions/state" --project "$captions/project.fcpxml"
fi

# Every view of the tools in its states (the extension's stages, panels and dialogs, both plug-ins'
# inspectors, on-screen controls and mini viewers in the viewer host, the shader browser, the AI panel),
# drawn without a display. The views keep state in the user's settings (panel places, guides already
# seen), so they are drawn in a private session: the pictures do not depend on, nor change, the user's own.
screenshots="${VANTREL_RUN_SCREENSHOTS_OUTPUT:-$here/out/screenshots}"
rm -f "$screenshots"/*.png
QT_QPA_PLATFORM=offscreen VANTREL_SCREENSHOT_DIR="$screenshots" \
    "$here/scripts/with-test-session.sh" "$build/bin/vantrel-screenshots" > /dev/null
echo "Views: $(ls "$screenshots"/*.png | wc -l) screenshots in $screenshots"
