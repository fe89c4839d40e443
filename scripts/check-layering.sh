#!/usr/bin/env bash
# Fails when core code includes Qt or a third-party header that a platform layer wraps.
# Core code is everything in the subsystem folders except view folders; layers and hosts may.
# Also fails when folders inside a top-level folder include from each other, directly or through
# other folders: each top-level folder reads as floors, each folder using only what lies below it.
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

# Folder cycles. An include from folder A into folder B counts between the two rooms that hold them
# side by side under their deepest common folder: for Audio/Engine/X.cpp including
# Transcription/Y.hpp that is Audio against Transcription (a room holds its subfolders), and for
# Templates/X.cpp including Templates/Community/Y.hpp it is Templates' own files against
# Community. Rooms that reach each other through includes form a cycle.
tops=(Platform VantrelKit VantrelAI VantrelAILocal qv-ai-helper Lumeth Skorra Vantrel_Quen_FCP Vantrel_Quen Hosts)
present=()
for top in "${tops[@]}"; do [ -d "$top" ] && present+=("$top"); done
cycles=$(find "${present[@]}" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) -print0 \
  | xargs -0 -r grep -HE '^\s*#\s*include\s*"[^"]+/[^"]+"' | LC_ALL=C sort \
  | awk '
    # One line per include: file:#include "path".
    function dirOf(path,   i) { i = match(path, /\/[^\/]*$/); return i ? substr(path, 1, i - 1) : "" }
    {
      colon = index($0, ":"); file = substr($0, 1, colon - 1)
      rest = substr($0, colon + 1); q = index(rest, "\""); rest = substr(rest, q + 1)
      included = substr(rest, 1, index(rest, "\"") - 1)
      from = dirOf(file); to = dirOf(included)
      if (from == to) next
      nf = split(from, fp, "/"); nt = split(to, tp, "/")
      if (fp[1] != tp[1]) next              # between top-level folders: not this check
      common = 1
      while (common < nf && common < nt && fp[common + 1] == tp[common + 1]) common++
      base = fp[1]; for (i = 2; i <= common; i++) base = base "/" fp[i]
      a = (nf == common) ? base " (own files)" : base "/" fp[common + 1]
      b = (nt == common) ? base " (own files)" : base "/" tp[common + 1]
      if (!((a, b) in count)) { example[a, b] = file " includes " included; order[++edges] = a SUBSEP b }
      count[a, b]++
      if (!(a in id)) { id[a] = ++nodes; name[nodes] = a }
      if (!(b in id)) { id[b] = ++nodes; name[nodes] = b }
      reach[id[a], id[b]] = 1
    }
    END {
      for (k = 1; k <= nodes; k++)
        for (i = 1; i <= nodes; i++)
          if ((i, k) in reach)
            for (j = 1; j <= nodes; j++)
              if ((k, j) in reach) reach[i, j] = 1
      # Name each cycle by its first room, so every room of one cycle prints under one heading.
      for (i = 1; i <= nodes; i++) {
        if (!((i, i) in reach) || (i in placed)) continue
        members = name[i]
        for (j = i + 1; j <= nodes; j++)
          if (((i, j) in reach) && ((j, i) in reach)) { placed[j] = 1; members = members ", " name[j] }
        placed[i] = 1; cycleOf[i] = i
        for (j = i + 1; j <= nodes; j++) if (((i, j) in reach) && ((j, i) in reach)) cycleOf[j] = i
        print "cycle: " members
        for (e = 1; e <= edges; e++) {
          split(order[e], ab, SUBSEP)
          if (cycleOf[id[ab[1]]] == i && cycleOf[id[ab[2]]] == i && ab[1] != ab[2]) {
            more = count[ab[1], ab[2]] - 1
            print "  " ab[1] " -> " ab[2] ": " example[ab[1], ab[2]] (more ? " (and " more " more)" : "")
          }
        }
      }
    }')
if [ -n "$cycles" ]; then
  echo "Folders that include from each other (move what both use below them):"
  echo "$cycles"
  exit 1
fi
echo "layering: no folder cycles"
