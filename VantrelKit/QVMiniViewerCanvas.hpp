#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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

    // The view's pixels per view point; 0 while the view is in no window.
    virtual double backingScaleFactor() const { return 1; }
    // The size of the view's drawable in pixels (toolbars are laid out in these, y down).
    virtual QVSize drawableSize() const {
        const QVRect b = bounds();
        const double scale = backingScaleFactor() > 0 ? backingScaleFactor() : 1;
        return {b.width * scale, b.height * scale};
    }
    // The height handles and toolbars are sized against (view points).
    virtual double oscSizingHeight() const { return bounds().height; }
    // 1 while the view shows only the picture's rectangle (clicks outside it are not on the picture).
    virtual int renderMode() const { return 0; }
    // The GPU device the view renders with; null when it has none.
    virtual std::shared_ptr<GPUDevice> gpuDevice() const { return nullptr; }
    // The modifier flags (kQVEventModifier...) of the event being handled.
    virtual std::uint64_t currentModifierFlags() const { return 0; }

    // Drawing of a renderer's tool overlay (QVMiniViewerRenderer::drawToolOverlay), in view points.
    // Outside that call they draw nothing. A dot's size scale multiplies the kit's knob size; a fill
    // texture (RGBA, the drawable's size, premultiplied, top row first) is laid over the whole view.
    virtual void encodeToolDotAtPoint(FxOSCPoint, FxColor, double) {}
    virtual void encodeToolRingAtPoint(FxOSCPoint, double, FxColor, FxColor, double, double) {}
    virtual void encodeToolLineStripPoints(std::span<const FxOSCPoint>, FxColor, double) {}
    virtual void encodeToolFillTexture(const std::shared_ptr<GPUTexture>&) {}
};

// What a canvas answered at one moment, for a renderer that renders on another thread while the
// view goes on: every answer is taken when it is made, and asking it to redraw does nothing.
class QVMiniViewerCanvasSnapshot final : public QVMiniViewerCanvas {
public:
    explicit QVMiniViewerCanvasSnapshot(const QVMiniViewerCanvas& canvas);

    bool livePlaybackActive() const override { return livePlaybackActive_; }
    QVSize sourceMediaSize() const override { return sourceMediaSize_; }
    QVSize sourcePixelReferenceSize() const override { return sourcePixelReferenceSize_; }
    QVSize sourceRenderPixelSize() const override { return sourceRenderPixelSize_; }
    std::shared_ptr<GPUTexture> channel1Texture() const override { return channel1_; }
    std::size_t auxTextureCount() const override { return aux_.size(); }
    std::shared_ptr<GPUTexture> auxTextureAtIndex(std::size_t index) const override {
        return index < aux_.size() ? aux_[index].texture : nullptr;
    }
    std::uint64_t auxTextureGenerationAtIndex(std::size_t index) const override {
        return index < aux_.size() ? aux_[index].generation : 0;
    }
    std::shared_ptr<GPUTexture> processedTexture() const override { return processedTexture_; }
    QVRect contentRectInViewPoints() const override { return contentRect_; }
    QVRect bounds() const override { return bounds_; }
    bool pointerOverPicture() const override { return pointerOverPicture_; }
    void setNeedsDisplay() override {}
    void setHandlesNeedDisplay() override {}
    double backingScaleFactor() const override { return backingScaleFactor_; }
    QVSize drawableSize() const override { return drawableSize_; }
    double oscSizingHeight() const override { return oscSizingHeight_; }
    int renderMode() const override { return renderMode_; }
    std::shared_ptr<GPUDevice> gpuDevice() const override { return gpuDevice_; }

private:
    struct Aux {
        std::shared_ptr<GPUTexture> texture;
        std::uint64_t generation = 0;
    };
    bool livePlaybackActive_;
    QVSize sourceMediaSize_, sourcePixelReferenceSize_, sourceRenderPixelSize_;
    std::shared_ptr<GPUTexture> channel1_;
    std::vector<Aux> aux_;
    std::shared_ptr<GPUTexture> processedTexture_;
    QVRect contentRect_, bounds_;
    bool pointerOverPicture_;
    double backingScaleFactor_;
    QVSize drawableSize_;
    double oscSizingHeight_;
    int renderMode_;
    std::shared_ptr<GPUDevice> gpuDevice_;
};

}  // namespace vantrel
