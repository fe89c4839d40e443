#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "VantrelKit/QVMiniViewerCanvas.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"

class QTimer;

namespace vantrel {

// The mini viewer of a plug-in's inspector: a small live preview of the effect. It takes its
// source frames from the instance's mini-viewer feed (or from a texture it is given), has its
// renderer process each frame offscreen on the GPU, shows the result fitted into the view, draws
// the renderer's handles over it and routes the mouse to them: press, drag and release move a
// handle, a double click resets it, Option-click toggles whether it shows and holding Option
// reveals hidden handles. It asks the render for frames at the renderer's edit fraction through
// the feed's request file. It looks for a new frame every quarter second, and at every paint until
// the first one came or while the inspector plays the preview (live playback).
//
// A renderer that offers a render copy (QVMiniViewerRenderer::makeRenderCopy) has its frames drawn
// on a render thread the views share, so a shader that takes seconds never stops the window: the
// view keeps showing its last frame, says after a moment that the next one is being prepared, and
// shows it when it comes. The newest request wins; one not begun is replaced. Main thread.
class QVMiniViewerView : public QWidget, public QVMiniViewerCanvas {
public:
    // `device` may be null: the system's default device is opened on first use.
    explicit QVMiniViewerView(std::shared_ptr<GPUDevice> device = nullptr, QWidget* parent = nullptr);
    ~QVMiniViewerView() override;

    void setRenderer(std::shared_ptr<QVMiniViewerRenderer> renderer);
    QVMiniViewerRenderer* renderer() const { return renderer_.get(); }

    // The feed files of the instance. Setting the descriptor path loads its frame at once and then
    // watches it for new frames.
    void setDescriptorPath(std::filesystem::path path);
    void setRequestPath(std::filesystem::path path);
    // Asks the render for a frame at the renderer's edit fraction, unless that time is asked for
    // already; nothing until the renderer knows the clip's duration. Every render of this view asks
    // too, but a host may render before the view is first drawn, and it feeds only a view that asked.
    void writeRequest();
    // Loads the feed's frame when the descriptor changed since the last load, now, waiting for the
    // GPU; true when it did. The view's own polls read it on the render thread when its renderer
    // draws there.
    bool reloadSource();
    // Shows this texture as the source (a host that renders in process); null clears it.
    void setSourceTexture(std::shared_ptr<GPUTexture> texture, QVSize mediaSize);
    void setLivePlaybackActive(bool active) { livePlaybackActive_ = active; }
    // Whether a click gives the view the keyboard (its keys: Alt reveals hidden handles, a tool's
    // letters); off at first, so a click leaves the keyboard with the widget that had it.
    void setGrabsKeyFocusOnClick(bool grabs);
    bool grabsKeyFocusOnClick() const { return focusPolicy() == Qt::ClickFocus; }
    // Called after each processed frame; empty removes it.
    void setOnProcessedFrameReady(std::function<void()> callback) { onProcessedFrameReady_ = std::move(callback); }

    // --- compare ------------------------------------------------------------------------------
    // The source frame instead of the processed one (bypass), or the processed frame left of the
    // divider and the source right of it (split). The divider sits at a fraction of the picture's
    // width (0.02..0.98) and follows the mouse when dragged. Comparing needs a readable source
    // frame and a processed one.
    bool compareAvailable() const { return !sourceImage_.isNull() && !processedImage_.isNull(); }
    // This view never pauses its rendering, so it always knows whether it can compare.
    bool isActivitySuspended() const { return false; }
    bool compareBypassing() const { return compareBypassing_; }
    void setCompareBypassing(bool bypassing);
    bool compareSplitEnabled() const { return compareSplitEnabled_; }
    void setCompareSplitEnabled(bool enabled);
    double compareSplitFraction() const { return compareSplitFraction_; }
    void setCompareSplitFraction(double fraction);
    // Whether compare became available or unavailable, or the view's switches changed by itself.
    void setOnCompareStateChanged(std::function<void()> callback) { onCompareStateChanged_ = std::move(callback); }
    // The user dragged the divider.
    void setOnCompareSplitFractionChanged(std::function<void(double)> callback) {
        onCompareSplitFractionChanged_ = std::move(callback);
    }
    // The divider's x in widget coordinates; nothing while no split shows.
    std::optional<double> compareDividerX() const;

    // The last processed frame as an image (for thumbnails and tests); null before the first.
    const QImage& processedImage() const { return processedImage_; }
    // Renders now if a render is pending or a frame is on its way, on the calling thread, waiting for
    // the GPU (tests and screenshots draw deterministically with it); a frame on its way from the
    // render thread is dropped for this one. A paint event renders on the render thread instead when
    // the renderer offers a copy.
    void renderIfNeeded();
    // Whether a frame asked of the render thread, or a feed frame it reads, has not arrived yet.
    bool framePending() const { return answeredGeneration_ < requestedGeneration_ || sourceLoadQueued_; }
    // Whether the view says over its picture that the next frame is being prepared (a frame that
    // has been pending for a moment).
    bool preparingNoteShown() const { return preparingNoteShown_; }
    static QString preparingText();

    // QVMiniViewerCanvas
    bool livePlaybackActive() const override { return livePlaybackActive_; }
    QVSize sourceMediaSize() const override { return sourceMediaSize_; }
    QVSize sourceRenderPixelSize() const override;
    std::shared_ptr<GPUTexture> processedTexture() const override { return processedTexture_; }
    QVRect contentRectInViewPoints() const override;
    QVRect bounds() const override;
    bool pointerOverPicture() const override { return pointerOverPicture_; }
    void setNeedsDisplay() override;
    void setHandlesNeedDisplay() override;
    double backingScaleFactor() const override;
    double oscSizingHeight() const override { return static_cast<double>(height()); }
    // The device the frames are processed on (the source's); the view's own before the first frame.
    std::shared_ptr<GPUDevice> gpuDevice() const override { return renderDevice_ ? renderDevice_ : device_; }
    std::uint64_t currentModifierFlags() const override;
    void encodeToolDotAtPoint(FxOSCPoint point, FxColor fill, double sizeScale) override;
    void encodeToolRingAtPoint(FxOSCPoint point, double radius, FxColor fill, FxColor stroke, double fillWidth,
                               double outlineWidth) override;
    void encodeToolLineStripPoints(std::span<const FxOSCPoint> points, FxColor color, double halfWidth) override;
    void encodeToolFillTexture(const std::shared_ptr<GPUTexture>& texture) override;

    // A Qt widget position as a view point (y up from the bottom edge).
    FxOSCPoint viewPointFromWidget(QPointF position) const;
    // The same position as a toolbar point (drawable pixels, y down).
    FxOSCPoint toolbarPointFromWidget(QPointF position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct RenderJob;
    struct RenderSlot;
    struct RenderedFrame;
    struct LoadedSource;
    struct Inbox;
    static void runRenderSlot(const std::shared_ptr<RenderSlot>& slot, const std::weak_ptr<Inbox>& inbox);

    GPUDevice* device();
    std::shared_ptr<GPUDevice> renderDevice();
    std::pair<std::uint32_t, std::uint32_t> frameSize() const;
    // The paint event's render: on the render thread when the renderer offers a copy, else now.
    void scheduleRender();
    void takeRenderedFrame(const RenderedFrame& frame);
    void setPreparingNoteShown(bool shown);
    // The feed timer's and the paint event's look for a new frame: reloadSource, or the same on the
    // render thread while the renderer draws there.
    void pollSource();
    void takeLoadedSource(const LoadedSource& loaded);
    void showSource(std::shared_ptr<GPUTexture> texture, QVSize mediaSize, QImage image);
    void withdrawRequest();
    void setRevealHidden(bool reveal);
    void noteCompareAvailability(bool wasAvailable);
    // A press: on the toolbar, to the drawing tool, or to the handles (a click on none of them
    // goes to the renderer as a background click).
    void press(QMouseEvent* event);
    void hover(QMouseEvent* event);
    void showCursor(const std::optional<FxCursor>& cursor);
    void showToolbarToolTip(const std::string& text);

    std::shared_ptr<GPUDevice> device_;
    bool deviceFailed_ = false;
    std::shared_ptr<GPUDevice> renderDevice_;  // of the frame shown
    std::shared_ptr<Inbox> inbox_;  // where the render thread's results wait for the view
    std::shared_ptr<RenderSlot> renderSlot_;
    // Frames handed to the render thread are counted; a frame older than the one shown is dropped.
    std::uint64_t requestedGeneration_ = 0, answeredGeneration_ = 0, shownGeneration_ = 0;
    QTimer* preparingTimer_ = nullptr;
    bool preparingNoteShown_ = false;
    bool rendersOffThread_ = false;  // the renderer offers render copies
    bool sourceLoadQueued_ = false;
    std::shared_ptr<QVMiniViewerRenderer> renderer_;
    std::filesystem::path descriptorPath_, requestPath_;
    std::optional<std::filesystem::file_time_type> loadedStamp_;
    std::optional<double> lastRequestedTime_;
    QTimer* feedTimer_ = nullptr;
    std::shared_ptr<GPUTexture> source_;
    QVSize sourceMediaSize_;
    std::shared_ptr<GPUTexture> processedTexture_;
    QImage processedImage_;
    bool needsRender_ = true;
    // The gesture under way, from press to release.
    enum class Gesture { none, handle, tool, toolbar, swallowed };
    Gesture gesture_ = Gesture::none;
    FxOSCDrawing* overlayDrawing_ = nullptr;  // set while the renderer draws its tool overlay
    bool livePlaybackActive_ = false;
    bool pointerOverPicture_ = false;
    bool toolbarToolTipShown_ = false;
    std::function<void()> onProcessedFrameReady_;
    QImage sourceImage_;
    bool compareBypassing_ = false;
    bool compareSplitEnabled_ = false;
    double compareSplitFraction_ = 0.5;
    bool draggingDivider_ = false;
    std::function<void()> onCompareStateChanged_;
    std::function<void(double)> onCompareSplitFractionChanged_;
};

}  // namespace vantrel
