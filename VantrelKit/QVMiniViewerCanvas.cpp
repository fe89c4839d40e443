/*
 * Places a mini viewer's picture and its handles, translates event modifier flags, and copies a
 * canvas's answers for use on another thread. The fitted rectangle says where the picture sits in
 * the view, and an object space made from a content rectangle maps handle positions onto it. The
 * snapshot asks the live canvas for everything in its constructor, so it must be built on the
 * thread where that canvas may be asked.
 */
#include "VantrelKit/QVMiniViewerCanvas.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

QVOSCSpace QVSpaceForContentRect(const QVRect& contentRect) {
    QVOSCSpace space;
    space.bottomLeft = {contentRect.x, contentRect.y};
    space.topRight = {contentRect.x + contentRect.width, contentRect.y + contentRect.height};
    space.backingScale = 1;
    return space;
}

QVRect QVAspectFitRect(const QVRect& bounds, QVSize mediaSize) {
    // The negated comparisons also catch NaN. An infinite side is tested apart because it would
    // make the scale 0 and the fitted side NaN.
    if (bounds.isEmpty() || !(mediaSize.width > 0) || !(mediaSize.height > 0) || !std::isfinite(mediaSize.width) ||
        !std::isfinite(mediaSize.height)) {
        return bounds;
    }
    // The smaller ratio keeps both sides inside: 1920 x 1080 media in 400 x 400 bounds fits as 400
    // x 225, with 87.5 left below and above.
    const double scale = std::min(bounds.width / mediaSize.width, bounds.height / mediaSize.height);
    const double width = mediaSize.width * scale;
    const double height = mediaSize.height * scale;
    return {bounds.x + (bounds.width - width) / 2, bounds.y + (bounds.height - height) / 2, width, height};
}

FxModifierKeys QVModifierKeysFromEventFlags(std::uint64_t flags) {
    FxModifierKeys keys = FxModifierKeys::none;
    if (flags & kQVEventModifierShift) keys = keys | FxModifierKeys::shift;
    if (flags & kQVEventModifierControl) keys = keys | FxModifierKeys::control;
    if (flags & kQVEventModifierOption) keys = keys | FxModifierKeys::option;
    if (flags & kQVEventModifierCommand) keys = keys | FxModifierKeys::command;
    return keys;
}

QVMiniViewerCanvasSnapshot::QVMiniViewerCanvasSnapshot(const QVMiniViewerCanvas& canvas)
    : livePlaybackActive_(canvas.livePlaybackActive()),
      sourceMediaSize_(canvas.sourceMediaSize()),
      sourcePixelReferenceSize_(canvas.sourcePixelReferenceSize()),
      sourceRenderPixelSize_(canvas.sourceRenderPixelSize()),
      channel1_(canvas.channel1Texture()),
      processedTexture_(canvas.processedTexture()),
      contentRect_(canvas.contentRectInViewPoints()),
      bounds_(canvas.bounds()),
      pointerOverPicture_(canvas.pointerOverPicture()),
      backingScaleFactor_(canvas.backingScaleFactor()),
      drawableSize_(canvas.drawableSize()),
      oscSizingHeight_(canvas.oscSizingHeight()),
      renderMode_(canvas.renderMode()),
      gpuDevice_(canvas.gpuDevice()) {
    // Texture and generation are stored as a pair, and the shared pointer keeps the texture alive
    // after the view lets go of it.
    for (std::size_t i = 0; i < canvas.auxTextureCount(); ++i) {
        aux_.push_back({canvas.auxTextureAtIndex(i), canvas.auxTextureGenerationAtIndex(i)});
    }
}

}  // namespace vantrel
