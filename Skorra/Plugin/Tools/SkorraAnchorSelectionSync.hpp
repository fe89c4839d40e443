#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel {

// Keeps the anchor selections of the two editing surfaces of one plug-in instance in step. Each
// surface has its own path-edit tool; when a tool changes its selection it publishes it to a small
// JSON file of the instance, and each surface, before drawing its path-edit overlay, consumes the
// file: it takes a selection over only when the other surface wrote it for the same layer, and only
// once per generation. There is no notification; a surface sees a change on its next redraw.
//
// The file is {"writer": surface tag, "gen": generation, "layer": layer ID, "idx": [anchor
// indices, ascending]}, in the user's private runtime folder, named "skorra-anchorsel-<UUID>.json"
// after the instance's UUID, or "skorra-anchorsel.json" for instances without one (they share it).
// A UUID that is not a well-formed UUID names no file: nothing is published or consumed for it.
//
// Generations only grow: a publish takes one more than the highest generation that the file, the
// file's lock and this process have seen, so a deleted file or two writers publishing at once
// never hand a reader a generation it already applied. Writers take turns under an advisory lock;
// the file is replaced atomically, so a reader never sees half a file.
//
// Blocking file I/O on the caller's thread; any thread (the process-wide table of applied
// generations is locked).

using SkorraAnchorIndexSet = std::set<std::size_t>;

// The file of an instance; nothing for a malformed UUID or when the runtime folder is unavailable.
std::optional<std::filesystem::path> SkorraAnchorSelectionPath(std::string_view instanceUUID);

// The file's top-level object; nothing when it is missing, empty, not JSON or not an object.
std::optional<nlohmann::json> SkorraReadAnchorSelectionFile(std::string_view instanceUUID);

// Publishes a selection of anchors of `layerID` ("" when the writer has no selected layer) from the
// surface `writerTag`. Does nothing for an empty tag. A failed write is logged and leaves the
// previous file in place.
void SkorraPublishAnchorSelection(std::string_view instanceUUID, std::string_view writerTag,
                                  std::string_view layerID, const SkorraAnchorIndexSet& anchors);

// The selection to apply now on surface `readerTag` whose selected layer is `layerID` ("" for
// none): the anchors of a publication by another surface for that layer with a generation this
// reader has not applied yet (an empty set clears the reader's selection). Nothing otherwise; a
// publication for another layer is left for later, without using up its generation.
std::optional<SkorraAnchorIndexSet> SkorraConsumeAnchorSelection(std::string_view instanceUUID,
                                                                 std::string_view readerTag,
                                                                 std::string_view layerID);

}  // namespace vantrel
