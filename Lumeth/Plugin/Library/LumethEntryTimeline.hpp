#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// How library entries meet the inspector's timeline and code editor: loading an entry into a rack
// entry, the sections a save request carries, stamping the saved entry's ID, and what publishing
// sends. Pure functions; any thread.

// The entry's tabs: its non-empty "Common" and "Buffer A" to "Buffer D" sections, in that order.
std::vector<QVCodeTab> LumethEntryCodeTabs(const LumethCatalogEntry& entry);
// What the code editor shows for an entry: "Image" (empty when missing) and then the tabs.
std::vector<QVCodeTab> LumethEditorSectionsForEntry(const LumethCatalogEntry& entry);

// The timeline with the entry loaded into rack entry `rackEntryID` ("" counts as "0"): that entry's
// code lane carries the entry's Image text, tabs, name and ID, and each of its value lanes that
// names a control of the new shader (the built-in default shader when the Image is empty) holds the
// control's defaults in one keypose at time 0. A lane already holding them alone at time 0 (within
// 1e-4) is left as it is, as are progress lanes, code lanes and every lane of other rack entries.
// Nothing when the entry has no sections or the timeline no code lane for the rack entry.
std::optional<QVTimeline> LumethTimelineLoadingEntry(const QVTimeline& timeline, const LumethCatalogEntry& entry,
                                                     std::string_view rackEntryID);

// The timeline a built-in entry's thumbnail renders: the code lane "Lumeth" with the entry's Image
// and tabs, then, in the map's order, one lane per `thumbnailValues` pair with a key and values,
// holding the values in one keypose at time 0.
QVTimeline LumethThumbnailTimelineForEntry(const LumethCatalogEntry& entry);

// The scope of the kit's curve defaults while rack entry `rackEntryID` ("" counts as "0") is shown:
// `baseScope`, "/" and the library ID of the entry its code came from (the first of its code lanes
// with a save ID), or `baseScope` alone when its code was never saved or loaded.
std::string LumethCurveDefaultsScope(const QVTimeline& timeline, std::string_view rackEntryID,
                                     std::string_view baseScope);

// The sections a save request saves: every pair whose name and text are both non-empty, a later
// pair of the same name replacing an earlier one.
std::map<std::string, std::string> LumethSaveRequestSections(const std::vector<QVCodeTab>& sections);

// The timeline with rack entry `rackEntryID`'s code lane stamped with the saved entry's ID; nothing
// when the ID is empty or no code lane needed the change.
std::optional<QVTimeline> LumethTimelineStampingSaveID(const QVTimeline& timeline, std::string_view rackEntryID,
                                                       std::string_view saveID);

// The file among the publish files that is the preview: "preview.jpg" when present, else the first
// file by name that is not a ".glsl" source, else "preview.jpg".
std::string LumethPublishPreviewName(const std::map<std::string, std::string>& files);
// The metadata a publish sends, as compact JSON with sorted keys: author (trimmed), category
// ("generator" when the entry has none), id, name, preview and version.
std::string LumethPublishMetadataJSON(const LumethCatalogEntry& entry, std::string_view author,
                                      const std::map<std::string, std::string>& files);

}  // namespace vantrel
