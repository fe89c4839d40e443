#!/usr/bin/env bash
# Fails when core code includes Qt or a third-party header that a platform layer wraps.
# Core code is everything in the subsystem folders except view folders; layers and hosts may.
set -euo pipefail
root="${1:-.}"
cd "$root"
pattern='^\s*#\s*include\s*[<"](Q[A-Z][A-Za-z]*|Qt[A-Za-z]*/|curl/|libxml/|libav|libsw|vulkan/|libsecret/|unicode/|whisper\.h|parakeet\.h|llama\.h|ggml|glslang/|spirv_cross/|astyle|openssl/|kiss_fft|fontconfig/|ft2build|hb\.h|hb-|httplib\.h|plist/|clipper\.hpp|cairo|jpeglib\.h|SDL2/)'
hits=$(find VantrelAI VantrelAILocal qv-ai-helper VantrelKit Lumeth Skorra Vantrel_Quen_FCP -type f \
         \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) 2>/dev/null \
       | grep -vE '/(UI|Views|Inspector|SharedControls)/' \
       | xargs -r grep -HnE "$pattern" || true)
if [ -n "$hits" ]; then
  echo "Core code includes a wrapped or Qt header; call the Platform layer instead:"
  echo "$hits"
  exit 1
fi
echo "layering: clean"
