#!/usr/bin/env bash
# Runs scripts/check-layering.sh on small trees: folders of one product that include from each
# other, directly or through a third folder, or a folder against its own subfolder, fail the check
# and are named; includes that only run down, or across top-level folders, pass.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-layering.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# case <name> <expected: pass|fail> <text expected in the output, or -> <file:included>...
run_case() {
  local name="$1" expected="$2" needle="$3"
  shift 3
  local tree="$work/$name"
  mkdir -p "$tree"
  for edge in "$@"; do
    local file="${edge%%:*}" included="${edge#*:}"
    mkdir -p "$tree/$(dirname "$file")"
    echo "#include \"$included\"" >> "$tree/$file"
  done
  local output status=0
  output="$(bash "$check" "$tree" 2>&1)" || status=$?
  local got=pass
  [ "$status" -ne 0 ] && got=fail
  if [ "$got" != "$expected" ] || { [ "$needle" != "-" ] && ! grep -qF -- "$needle" <<<"$output"; }; then
    echo "FAILED $name: expected $expected with '$needle', got $got:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

run_case direct-pair fail "cycle: Skorra/Plugin/Core, Skorra/Plugin/Tools" \
  "Skorra/Plugin/Core/Entry/Main.cpp:Skorra/Plugin/Tools/OSC.hpp" \
  "Skorra/Plugin/Tools/OSC.cpp:Skorra/Plugin/Core/Plugin.hpp"
run_case through-a-third fail "Vantrel_Quen_FCP/Model -> Vantrel_Quen_FCP/Audio" \
  "Vantrel_Quen_FCP/Audio/Engine/Player.cpp:Vantrel_Quen_FCP/Transcription/Preparer.hpp" \
  "Vantrel_Quen_FCP/Transcription/Coordinator.hpp:Vantrel_Quen_FCP/Model/ToolModel.hpp" \
  "Vantrel_Quen_FCP/Model/ToolModel.cpp:Vantrel_Quen_FCP/Audio/Folders.hpp"
run_case own-files-and-subfolder fail "Vantrel_Quen_FCP/Templates (own files)" \
  "Vantrel_Quen_FCP/Templates/Form.hpp:Vantrel_Quen_FCP/Templates/Community/Publisher.hpp" \
  "Vantrel_Quen_FCP/Templates/Community/Store.cpp:Vantrel_Quen_FCP/Templates/Versions.hpp"
run_case floors pass "no folder cycles" \
  "Vantrel_Quen_FCP/Model/ToolModel.cpp:Vantrel_Quen_FCP/Transcription/Transcriber.hpp" \
  "Vantrel_Quen_FCP/Transcription/Transcriber.cpp:Vantrel_Quen_FCP/Media/Preparer.hpp" \
  "Vantrel_Quen_FCP/Audio/Engine/Player.cpp:Vantrel_Quen_FCP/Media/Preparer.hpp" \
  "Vantrel_Quen_FCP/Templates/Community/Store.cpp:Vantrel_Quen_FCP/Templates/Versions.hpp"
run_case across-top-level-folders pass "no folder cycles" \
  "Lumeth/Plugin/Core/Sources.cpp:VantrelKit/Lane.hpp" \
  "VantrelKit/Lane.cpp:Lumeth/Plugin/Core/Sources.hpp"

[ "$failures" -eq 0 ] && echo "check-layering: all cases as expected"
exit "$failures"
