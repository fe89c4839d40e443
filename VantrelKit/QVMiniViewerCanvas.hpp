#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "Platform/GPU/GPUDevice.hpp"
#include "VantrelKit/QVOSCSpace.hpp"

namespace vantrel {

// A rectangle in a mini viewer's view points. View points have their origin at the view's
// bottom-left corner with y up, like canvas space, so the on-screen-control elements draw and hit
// in them unchanged.
struct QVRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    bool contains(FxOSCPoint point) const {
        return point.x >= x && point.x <= x + width && point.y >= y && point.y <= y + height;
    }
    bool operator==(const QVRect&) const = default;
};

struct QVSize {
    double width = 0, height = 0;
    bool operator==(const QVSize&) const = default;
};

// The object space of a picture drawn into `contentRect`: object (0, 0) is the rectangle's
// bottom-left corner and (1, 1) its top-right.
QVOSCSpace QVSpaceForContentRect(const QVRect& contentRect);

// The largest rectangle of the media's aspect that fits `bounds`, centred; the whole bounds when
// the media size is unknown.
QVRect QVAspectFitRect(const QVRect& bounds, QVSize mediaSize);

// Modifier flags of mini viewer events, as the platform's events carry them.
inline constexpr std::uint64_t kQVEventModifierShift = 1ull << 17;
inline constexpr std::uint64_t kQVEventModifierControl = 1ull << 18;
inline constexpr std::uint64_t kQVEventModifierOption = 1ull << 19;
inline constexpr std::uint64_t kQVEventModifierCommand = 1ull << 20;

// The on-screen-control modifier mask of a mini viewer event's flags.
FxModifierKeys QVModifierKeysFromEventFlags(std::uint64_t flags);

// What a mini viewer renderer learns of the view that drives it, and how it asks that view to
// redraw. The kit's mini viewer view implements it; tests implement it without a display. Main
// thread.
class QVMiniViewerCanvas {
public:
    virtual ~QVMiniViewerCanvas() = default;

    // Whether the view is playing through the clip (the picture follows the edit fraction).
    virtual bool livePlaybackActive() const = 0;
    // The source's media size (its frame as the project sees it), its pixel reference size and the
    // size in pixels it is rendered at. Zero sizes while no source has arrived.
    virtual QVSize sourceMediaSize() const = 0;
    virtual QVSize sourcePixelReferenceSize() const { return sourceMediaSize(); }
    virtual QVSize sourceRenderPixelSize() const = 0;
    // A second input (a well's picture) and extra textures the feed carries; none by default.
    virtual std::shared_ptr<GPUTexture> channel1Texture() const { return nullptr; }
    virtual std::size_t auxTextureCount() const { return 0; }
    virtual std::shared_ptr<GPUTexture> auxTextureAtIndex(std::size_t) const { return nullptr; }
    // Changes whenever the texture at the index is replaced, so a renderer can keep conversions.
    virtual std::uint64_t auxTextureGenerationAtIndex(std::size_t) const { return 0; }
    // The last processed frame, or nullptr before the first.
    virtual std::shared_ptr<GPUTexture> processedTexture() const = 0;
    // The picture's rectangle inside the view, and the view's own bounds, in view points.
    virtual QVRect contentRectInViewPoints() const = 0;
    virtual QVRect bounds() const = 0;
    virtual bool pointerOverPicture() const = 0;
    // Renders the picture again (and its handles); only the handles.
    virtual void setNeedsDisplay() = 0;
    virtual void setHandlesNeedDisplay() = 0;
};

}  // namespace vantrel
