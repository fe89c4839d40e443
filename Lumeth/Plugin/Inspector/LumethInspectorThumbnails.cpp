/*
 * Renders shader pictures and chooses the scope in which curve defaults are kept. Pictures for
 * built-in entries are drawn once per process by private renderers and handed to the catalogue.
 * The instance's own picture starts on the calling thread, which copies the preview's renderer and
 * canvas, and is finished on the render queue, where it is written to the link bus. The scope
 * methods derive a name from the timeline and the selected rack entry, and copying to a saved
 * entry relies on that scope having been made active first.
 */
#include "Lumeth/Plugin/Inspector/LumethInspectorThumbnails.hpp"

#include <atomic>

#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"
#include "Lumeth/Plugin/Library/LumethEntryTimeline.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/Library/LumethThumbnailRenderer.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "Lumeth/Plugin/Shell/LumethMiniViewerFeeds.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/GPU/GPUDevice.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "Platform/Media/ImageDecoder.hpp"
#include "Platform/Media/MediaError.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVMiniViewerFeed.hpp"
#include "VantrelKit/QVScopedDefaults.hpp"

namespace vantrel {

LumethInspectorThumbnails::LumethInspectorThumbnails(LumethInspectorView& view, FxAPIManager* apiManager)
    : view_(view), apiManager_(apiManager), linkBake_(view, [this] { bakeLinkThumbnail(); }) {}

LumethInspectorThumbnails::~LumethInspectorThumbnails() = default;

bool LumethInspectorThumbnails::bakeBuiltinThumbnails(LumethLocalCatalog& catalog) {
    static std::atomic<bool> baked{false};
    // The flag is taken before the work starts, so a second caller returns false even while the
    // first is still rendering. An entry that fails to render is not tried again in this process.
    if (baked.exchange(true)) return false;
    for (const LumethCatalogEntry& entry : catalog.builtinEntries()) {
        const auto image = entry.sections.find("Image");
        if (entry.thumbnail || image == entry.sections.end() || image->second.empty()) continue;
        if (auto thumbnail = renderEntryThumbnail(entry)) LumethLocalCatalog::setBuiltinThumbnail(thumbnail, entry.name);
    }
    return true;
}

LumethThumbnail LumethInspectorThumbnails::renderEntryThumbnail(const LumethCatalogEntry& entry) {
    LumethMiniViewerRenderer renderer;
    renderer.setTimeline(LumethThumbnailTimelineForEntry(entry));
    const auto jpeg = LumethRenderThumbnailJPEG(&renderer, kWidth, kHeight);
    if (!jpeg) return nullptr;
    try {
        return std::make_shared<const DecodedImage>(decodeImageData(*jpeg));
    } catch (const MediaError&) {
        return nullptr;  // an image the encoder made but the decoder refuses
    }
}

void LumethInspectorThumbnails::bakeLinkThumbnail() {
    // The UUID is the key the picture is published under, so without one there is nothing to do.
    const std::string uuid = QVInstanceUUIDForAPI(apiManager_);
    QVMiniViewerRenderer* delegate = view_.miniViewerDelegate();
    if (uuid.empty() || !delegate) return;
    // The published frame is read and the effect drawn on the previews' render thread, with a copy
    // of the preview's renderer: the user's shader may take seconds to draw its first frame.
    std::shared_ptr<QVMiniViewerRenderer> renderer = delegate->makeRenderCopy();
    if (!renderer) return;
    std::shared_ptr<QVMiniViewerCanvas> canvas;
    // The job runs later, when the live canvas may have changed or gone, so it works on a
    // snapshot. setCanvas gets a raw pointer; that is why the closure captures canvas as well,
    // keeping it alive as long as the renderer.
    if (delegate->canvas()) canvas = std::make_shared<QVMiniViewerCanvasSnapshot>(*delegate->canvas());
    renderer->setCanvas(canvas.get());
    // The closure holds everything it needs and does not capture this, so the inspector may close
    // before the job runs.
    QVMiniViewerRenderQueue().async([renderer, canvas, uuid] {
        std::shared_ptr<GPUTexture> source;
        try {
            source = QVMiniViewerFeedLoadPrimarySource(LumethMiniViewerDescriptorPathForUUID(uuid),
                                                       *GPUDevice::previewDevice());
        } catch (const GPUError&) {
            // A GPU error while reading the frame gives up on this picture and writes nothing.
            // That differs from a null source, which still renders.
            return;
        }
        // Without a published frame the effect is rendered over the default source picture.
        const auto jpeg = LumethRenderThumbnailJPEGFromSource(renderer.get(), kWidth, kHeight, source);
        if (jpeg && !jpeg->empty()) QVLinkBus::writeThumbnailJPEG(*jpeg, uuid);
    });
}

std::string LumethInspectorThumbnails::curveDefaultsBaseScope() const {
    return view_.presetPluginKey.empty() ? std::string("Lumeth") : view_.presetPluginKey;
}

void LumethInspectorThumbnails::syncCurveDefaultsScope(const QVTimeline& timeline) const {
    QVDefaultsSetActiveScope(LumethCurveDefaultsScope(timeline, view_.selectedRackEntryID(), curveDefaultsBaseScope()));
}

void LumethInspectorThumbnails::copyCurveDefaultsToSavedEntry(const QVTimeline& timeline,
                                                              const std::string& saveID) const {
    // The active scope is shared by the whole kit and may belong to another inspector or
    // selection, so it is set from this timeline before being read. With the base "Lumeth" and the
    // save ID "abc" the target is "Lumeth/abc".
    syncCurveDefaultsScope(timeline);
    QVScopedDefaultsCopyScope(QVDefaultsActiveScope(), curveDefaultsBaseScope() + "/" + saveID);
}

}  // namespace vantrel
