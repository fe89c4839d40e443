#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "VantrelKit/UI/QVLinkThumbnailBake.hpp"

namespace vantrel {

class LumethInspectorView;
class LumethLocalCatalog;

// The inspector's pictures of shaders and its curve-defaults scope:
// - the library's built-in entries ship without previews; the first inspector of a process renders
//   one for each over the default source picture;
// - the instance's own thumbnail is published on the link bus under its UUID, rendered again after
//   every change once the changes have stopped (linkBake(), the kit's debounce);
// - the kit's active curve-defaults scope follows the library entry the selected rack entry's code
//   came from, so each saved shader keeps its own default curves.
// A detached copy of the inspector publishes nothing. Main thread.
class LumethInspectorThumbnails {
public:
    static constexpr std::uint32_t kWidth = 320;
    static constexpr std::uint32_t kHeight = 180;

    LumethInspectorThumbnails(LumethInspectorView& view, FxAPIManager* apiManager);
    ~LumethInspectorThumbnails();
    LumethInspectorThumbnails(const LumethInspectorThumbnails&) = delete;
    LumethInspectorThumbnails& operator=(const LumethInspectorThumbnails&) = delete;

    // Renders the built-in entries that have no thumbnail yet and hands each to the catalogue;
    // only the first call in the process does anything. True when this call did the work.
    static bool bakeBuiltinThumbnails(LumethLocalCatalog& catalog);
    // An entry's thumbnail: its shader with its thumbnail values, rendered by a renderer of its own
    // over the default source picture and decoded from the JPEG. Null when nothing renders.
    static LumethThumbnail renderEntryThumbnail(const LumethCatalogEntry& entry);

    // Asks for the link thumbnail after the changes stopped; a detached copy publishes nothing.
    QVLinkThumbnailBake& linkBake() { return linkBake_; }

    // The plug-in's scope: the view's preset key, else "Lumeth".
    std::string curveDefaultsBaseScope() const;
    // Makes the scope of the selected rack entry's saved code active (the base scope without one).
    void syncCurveDefaultsScope(const QVTimeline& timeline) const;
    // The saved entry starts with the curve defaults in use: the active scope's (after syncing with
    // `timeline`) are copied into the scope of `saveID`.
    void copyCurveDefaultsToSavedEntry(const QVTimeline& timeline, const std::string& saveID) const;

private:
    // Renders this instance's thumbnail over its mini viewer feed's source and publishes it.
    void bakeLinkThumbnail();

    LumethInspectorView& view_;
    FxAPIManager* apiManager_;
    QVLinkThumbnailBake linkBake_;
};

}  // namespace vantrel
