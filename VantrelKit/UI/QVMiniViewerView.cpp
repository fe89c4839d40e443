/*
 * Shows a clip's processed frame with handles, tools, a toolbar and a before/after split on top,
 * and passes mouse and key input to the renderer. Changes mark a frame as needed; the next paint
 * packs the state into a job for the render queue, or draws at once when the renderer gives no
 * copy of itself. Loaded sources and finished frames return to the main thread through the inbox,
 * where paths and generation numbers tell stale results from current ones. The source is polled
 * from a descriptor file, and a request file tells the feed which time is wanted.
 */
#include "VantrelKit/UI/QVMiniViewerView.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "Platform/UI/FollowingToolTip.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/QtOSCDrawing.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMiniViewerFeed.hpp"

namespace vantrel {

namespace {

constexpr int kFeedPollMs = 250;
// A frame that comes within this time shows without a note that it is being prepared.
constexpr int kPreparingDelayMs = 300;
const QColor kBackground(0x1c, 0x1c, 0x1e);
const QColor kPlaceholderText(0x8e, 0x8e, 0x93);

// Rounds to whole pixels but gives at least 1, so a collapsed view does not ask for a texture
// without size: 0.2 becomes 1, and 640.5 becomes 641.
std::uint32_t pixels(double value) { return static_cast<std::uint32_t>(std::max(1.0, std::round(value))); }

// The split stays off the picture's edges: in a picture 400 points wide, the divider moves between
// 8 and 392.
constexpr double kSplitMinimum = 0.02;
constexpr double kSplitMaximum = 0.98;
constexpr double kDividerReach = 6;  // points either side of the divider that grab it

// The texture's pixels as an image, for the eight-bit formats; null for any other.
QImage readableImage(GPUTexture& texture) {
    QImage::Format format = QImage::Format_Invalid;
    switch (texture.pixelFormat()) {
    case GPUPixelFormat::rgba8Unorm:
    case GPUPixelFormat::rgba8UnormSRGB: format = QImage::Format_RGBA8888; break;
    // Format_ARGB32 describes a 32-bit word, which lies in memory as B, G, R, A on a little-endian
    // machine. Format_RGBA8888 above is defined by byte order instead.
    case GPUPixelFormat::bgra8Unorm:
    case GPUPixelFormat::bgra8UnormSRGB: format = QImage::Format_ARGB32; break;
    default: return {};
    }
    QImage image(static_cast<int>(texture.width()), static_cast<int>(texture.height()), format);
    texture.getBytes(image.bits(), static_cast<std::size_t>(image.bytesPerLine()),
                     {0, 0, texture.width(), texture.height()});
    return image;
}

// Processes one frame of `source` into `target` and reads it back; on the calling thread, waiting for
// the GPU. False (and a null image) when the renderer drew nothing. Throws GPUError.
bool drawFrame(QVMiniViewerRenderer& renderer, QVMiniViewerCanvas& canvas, const std::shared_ptr<GPUDevice>& device,
               const std::shared_ptr<GPUTexture>& source, const std::shared_ptr<GPUTexture>& target, QImage& image) {
    GPUCommandQueue queue(device);
    auto commandBuffer = queue.commandBuffer();
    // The renderer must point at the canvas it draws for. On the render thread that is the job's
    // snapshot, not the view.
    renderer.setCanvas(&canvas);
    const bool rendered = renderer.processSourceTexture(canvas, source, target, *commandBuffer);
    commandBuffer->commit();
    // The pixels are read back right after this, so the GPU has to be finished with the target
    // first.
    commandBuffer->waitUntilCompleted();
    image = rendered ? readableImage(*target) : QImage();
    return rendered;
}

}  // namespace

// One frame for the render thread: the renderer's copy, what the view answered, and the size.
struct QVMiniViewerView::RenderJob {
    // The request's number, one higher than the view's previous job; takeRenderedFrame compares it
    // with the newest frame shown.
    std::uint64_t generation = 0;
    std::unique_ptr<QVMiniViewerRenderer> renderer;
    // The view's answers are copied on the main thread, so the render thread does not have to ask
    // the widget.
    std::unique_ptr<QVMiniViewerCanvasSnapshot> canvas;
    std::shared_ptr<GPUTexture> source;
    std::shared_ptr<GPUDevice> device;
    std::uint32_t width = 0, height = 0;
};

// A view's newest request the render thread has not begun.
struct QVMiniViewerView::RenderSlot {
    // Guards both fields below: the main thread puts jobs in, and the render thread takes them
    // out.
    std::mutex mutex;
    // Holds one job at most. A newer request overwrites one that has not begun, so a burst of
    // changes does not build up a backlog.
    std::optional<RenderJob> job;
    bool queued = false;  // whether the render queue holds an item that takes the job
};

// A source read on the render queue. It carries the path and file time it was read for, so the
// main thread can drop it when the view has moved to another descriptor and can record which state
// of the file is shown.
struct QVMiniViewerView::LoadedSource {
    std::filesystem::path path;
    std::filesystem::file_time_type stamp;
    std::shared_ptr<GPUTexture> texture;
    // Serves the before/after comparison; null when the format is not an eight-bit one or the read
    // back failed.
    QImage image;
};

// The answer to one RenderJob. A failed render produces one as well, so the view learns that its
// request is settled.
struct QVMiniViewerView::RenderedFrame {
    std::uint64_t generation = 0;
    std::shared_ptr<GPUDevice> device;
    std::shared_ptr<GPUTexture> texture;
    QImage image;  // null when the renderer drew nothing or the render failed
};

// What the render thread hands the view, kept until the main thread takes it. The view owns it and
// empties it when it goes, and the event that asks the main thread to take the work in holds it
// weakly: a frame for a view that has gone does not keep its textures and device alive in an event
// queue that may never run again.
struct QVMiniViewerView::Inbox {
    QVMiniViewerView* view = nullptr;  // main thread only; null once the view is gone
    // Guards `work` alone; `view` needs no lock because it stays on the main thread.
    std::mutex mutex;
    std::vector<std::function<void(QVMiniViewerView&)>> work;

    // From the render thread: `work` runs with the view on the main thread; nothing once it is gone.
    static void post(const std::weak_ptr<Inbox>& inbox, std::function<void(QVMiniViewerView&)> work) {
        QCoreApplication* application = QCoreApplication::instance();
        const auto held = inbox.lock();
        if (!application || !held) return;
        {
            std::lock_guard lock(held->mutex);
            held->work.push_back(std::move(work));
        }
        // The event goes to the application object, since the render thread must not touch a view
        // that may be going away. When several posts are waiting, the first event takes all their
        // work and the later ones find an empty list.
        QMetaObject::invokeMethod(application, [inbox] { takeIn(inbox); }, Qt::QueuedConnection);
    }

    static void takeIn(const std::weak_ptr<Inbox>& inbox) {
        const auto held = inbox.lock();
        if (!held || !held->view) return;
        std::vector<std::function<void(QVMiniViewerView&)>> taken;
        {
            std::lock_guard lock(held->mutex);
            // The work is swapped out so that it runs without the lock. An item that destroys the
            // view reaches close(), which takes the same mutex and would deadlock otherwise.
            taken.swap(held->work);
        }
        for (auto& each : taken) {
            // Checked again for each item, because an earlier one may have led to the view's end.
            if (held->view) each(*held->view);
        }
    }

    // From the view's destructor.
    void close() {
        view = nullptr;
        // Declared before the lock so that it is destroyed after the lock is released: textures
        // held by dropped work are let go outside the mutex.
        std::vector<std::function<void(QVMiniViewerView&)>> dropped;
        std::lock_guard lock(mutex);
        dropped.swap(work);
    }
};

QVMiniViewerView::QVMiniViewerView(std::shared_ptr<GPUDevice> device, QWidget* parent)
    : QWidget(parent), device_(std::move(device)) {
    setObjectName("QVMiniViewerView");
    // Without tracking, Qt sends moves only while a button is down, and hover() would not run.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(160, 90);
    feedTimer_ = new QTimer(this);
    feedTimer_->setInterval(kFeedPollMs);
    connect(feedTimer_, &QTimer::timeout, this, [this] { pollSource(); });
    inbox_ = std::make_shared<Inbox>();
    inbox_->view = this;
    renderSlot_ = std::make_shared<RenderSlot>();
    preparingTimer_ = new QTimer(this);
    preparingTimer_->setSingleShot(true);
    preparingTimer_->setInterval(kPreparingDelayMs);
    // The note appears if a frame is still pending when the delay ends; a frame that came in time
    // leaves nothing to show.
    connect(preparingTimer_, &QTimer::timeout, this, [this] { setPreparingNoteShown(framePending()); });
}

QVMiniViewerView::~QVMiniViewerView() {
    // A frame not begun is dropped; one being drawn finishes on the render thread and finds no view.
    {
        std::lock_guard lock(renderSlot_->mutex);
        renderSlot_->job.reset();
    }
    inbox_->close();
    // The renderer is shared and may outlive this view. Its canvas is cleared only if it is still
    // this view, so one that has moved to another canvas keeps it.
    if (renderer_ && renderer_->canvas() == this) renderer_->setCanvas(nullptr);
    withdrawRequest();
}

QString QVMiniViewerView::preparingText() { return tr("Preparing the preview…"); }

void QVMiniViewerView::setRenderer(std::shared_ptr<QVMiniViewerRenderer> renderer) {
    if (renderer_ && renderer_->canvas() == this) renderer_->setCanvas(nullptr);
    renderer_ = std::move(renderer);
    // The copy is made just to learn whether this renderer can be copied, and is dropped at once.
    // The answer decides where pollSource reads the feed.
    rendersOffThread_ = renderer_ && renderer_->makeRenderCopy() != nullptr;
    if (renderer_) renderer_->setCanvas(this);
    setNeedsDisplay();
}

GPUDevice* QVMiniViewerView::device() {
    // The device is made on first use unless the constructor was given one. A failure is
    // remembered, so polls and paints do not try again and log the same error each time.
    if (!device_ && !deviceFailed_) {
        try {
            // The preview's own device: its work never waits behind the host's render.
            device_ = GPUDevice::previewDevice();
        } catch (const GPUError& e) {
            deviceFailed_ = true;
            QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "QVMiniViewerView: no GPU device: %s",
                                         e.what());
        }
    }
    return device_.get();
}

void QVMiniViewerView::setDescriptorPath(std::filesystem::path path) {
    descriptorPath_ = std::move(path);
    // Forgetting the stamp makes the next poll load the new descriptor even if its file time
    // equals the old one's.
    loadedStamp_.reset();
    if (descriptorPath_.empty()) {
        // An empty path stops the polling but leaves the current source on show.
        feedTimer_->stop();
        return;
    }
    pollSource();
    feedTimer_->start();
}

void QVMiniViewerView::setRequestPath(std::filesystem::path path) {
    // Must run before the path changes, because withdrawRequest removes the file at requestPath_.
    if (path != requestPath_) withdrawRequest();
    requestPath_ = std::move(path);
    // With no remembered time, writeRequest writes again even when the path and the time are the
    // same as before.
    lastRequestedTime_.reset();
    writeRequest();
}

std::shared_ptr<GPUDevice> QVMiniViewerView::renderDevice() {
    if (!source_) return nullptr;
    // The device that owns the source texture comes first. The view's own device is the fallback,
    // and may itself be null after a failure.
    if (auto owner = GPUDevice::deviceWithRegistryID(source_->deviceRegistryID())) return owner;
    device();
    return device_;
}

bool QVMiniViewerView::reloadSource() {
    if (descriptorPath_.empty()) return false;
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(descriptorPath_, error);
    // A missing file reports an error and an unchanged one has the stamp already loaded; neither
    // touches the GPU.
    if (error || (loadedStamp_ && *loadedStamp_ == stamp)) return false;
    GPUDevice* gpu = device();
    if (!gpu) return false;
    auto texture = QVMiniViewerFeedLoadPrimarySource(descriptorPath_, *gpu);
    if (!texture) return false;
    // Recorded only after a successful load, so a failed one is tried again at the next poll. The
    // stamp was read before the load, so a later write with a new file time triggers another load.
    loadedStamp_ = stamp;
    setSourceTexture(std::move(texture), {});
    return true;
}

// With a renderer that draws off the main thread the feed is read there too, after the frames
// asked for before: the device may be busy for seconds with a shader's first draw.
void QVMiniViewerView::pollSource() {
    if (!rendersOffThread_) {
        reloadSource();
        return;
    }
    // One load is in flight at a time. A change to the file meanwhile is found by a poll after
    // takeLoadedSource has cleared the flag.
    if (descriptorPath_.empty() || sourceLoadQueued_) return;
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(descriptorPath_, error);
    // device() is tested last, so no GPU device is made for a file that is missing or unchanged.
    if (error || (loadedStamp_ && *loadedStamp_ == stamp) || !device()) return;
    sourceLoadQueued_ = true;
    // The task captures copies and a weak inbox instead of `this`, as the view may be destroyed
    // before the task runs.
    QVMiniViewerRenderQueue().async(
        [path = descriptorPath_, stamp, device = device_, inbox = std::weak_ptr<Inbox>(inbox_)] {
            LoadedSource loaded{path, stamp, nullptr, QImage()};
            try {
                loaded.texture = QVMiniViewerFeedLoadPrimarySource(path, *device);
                if (loaded.texture) loaded.image = readableImage(*loaded.texture);
            } catch (const GPUError&) {
                loaded.image = QImage();  // the source still renders; only comparing is off
            }
            // Posted after a failed load too: sourceLoadQueued_ is cleared in takeLoadedSource,
            // and without the answer this view would stop loading its feed.
            Inbox::post(inbox, [loaded](QVMiniViewerView& alive) { alive.takeLoadedSource(loaded); });
        });
    if (!preparingNoteShown_ && !preparingTimer_->isActive()) preparingTimer_->start();
}

void QVMiniViewerView::takeLoadedSource(const LoadedSource& loaded) {
    sourceLoadQueued_ = false;
    // The frame drawn from it keeps the note until it comes.
    if (loaded.path != descriptorPath_ || !loaded.texture) {
        if (!framePending()) setPreparingNoteShown(false);
        return;
    }
    loadedStamp_ = loaded.stamp;
    showSource(loaded.texture, {}, loaded.image);
}

void QVMiniViewerView::setSourceTexture(std::shared_ptr<GPUTexture> texture, QVSize mediaSize) {
    QImage image;
    if (texture) {
        try {
            image = readableImage(*texture);
        } catch (const GPUError&) {
            image = QImage();  // the source still renders; only comparing is off
        }
    }
    showSource(std::move(texture), mediaSize, std::move(image));
}

void QVMiniViewerView::showSource(std::shared_ptr<GPUTexture> texture, QVSize mediaSize, QImage image) {
    // Taken before source_ and its image change, so that the callback fires on a real change of
    // availability and not on every new frame.
    const bool wasAvailable = compareAvailable();
    source_ = std::move(texture);
    sourceImage_ = std::move(image);
    noteCompareAvailability(wasAvailable);
    // Without a usable media size, the texture's pixel size supplies the aspect ratio for the fit.
    if (source_ && !(mediaSize.width > 0 && mediaSize.height > 0)) {
        mediaSize = {static_cast<double>(source_->width()), static_cast<double>(source_->height())};
    }
    sourceMediaSize_ = source_ ? mediaSize : QVSize{};
    setNeedsDisplay();
}

QVSize QVMiniViewerView::sourceRenderPixelSize() const {
    if (!source_) return {};
    return {static_cast<double>(source_->width()), static_cast<double>(source_->height())};
}

QVRect QVMiniViewerView::bounds() const { return {0, 0, static_cast<double>(width()), static_cast<double>(height())}; }

QVRect QVMiniViewerView::contentRectInViewPoints() const {
    if (!source_) return {};
    return QVAspectFitRect(bounds(), sourceMediaSize_);
}

FxOSCPoint QVMiniViewerView::viewPointFromWidget(QPointF position) const {
    // Widget y grows downward and view points grow upward: in a view 90 high, y 10 becomes 80.
    return {position.x(), static_cast<double>(height()) - position.y()};
}

void QVMiniViewerView::setNeedsDisplay() {
    needsRender_ = true;
    update();
}

// Repaints the handles over the frame already there. setNeedsDisplay also asks for a new frame,
// which is far more work.
void QVMiniViewerView::setHandlesNeedDisplay() { update(); }

// The render feeds this view only while its request file exists; a view that goes away or listens
// elsewhere removes the file it wrote, so the render stops reading back and writing frames for nobody.
void QVMiniViewerView::withdrawRequest() {
    // A remembered time means this view has written the file; without one, a file found at that
    // path is left in place.
    if (requestPath_.empty() || !lastRequestedTime_) return;
    std::error_code ignored;
    std::filesystem::remove(requestPath_, ignored);
    lastRequestedTime_.reset();
}

void QVMiniViewerView::writeRequest() {
    // Written as a negated comparison so that a NaN duration is refused along with zero and
    // negative ones.
    if (requestPath_.empty() || !renderer_ || !(renderer_->clipDurationSeconds() > 0)) return;
    // An edit fraction of 0.25 in an 8 second clip asks for second 2.
    const double time = renderer_->editFraction() * renderer_->clipDurationSeconds();
    if (lastRequestedTime_ && *lastRequestedTime_ == time) return;
    // The time is remembered only if the write succeeded, so the next render tries a failed one
    // again.
    if (QVMiniViewerFeedWriteRequest(requestPath_, {time})) lastRequestedTime_ = time;
}

void QVMiniViewerView::noteCompareAvailability(bool wasAvailable) {
    if (wasAvailable != compareAvailable() && onCompareStateChanged_) onCompareStateChanged_();
}

void QVMiniViewerView::setCompareBypassing(bool bypassing) {
    if (bypassing == compareBypassing_) return;
    compareBypassing_ = bypassing;
    update();
}

void QVMiniViewerView::setCompareSplitEnabled(bool enabled) {
    if (enabled == compareSplitEnabled_) return;
    compareSplitEnabled_ = enabled;
    update();
}

void QVMiniViewerView::setCompareSplitFraction(double fraction) {
    // std::clamp lets NaN through, which would then spread into the divider's position.
    if (!std::isfinite(fraction)) return;
    compareSplitFraction_ = std::clamp(fraction, kSplitMinimum, kSplitMaximum);
    update();
}

std::optional<double> QVMiniViewerView::compareDividerX() const {
    const QVRect content = contentRectInViewPoints();
    if (!compareSplitEnabled_ || compareBypassing_ || !compareAvailable() || content.isEmpty()) return std::nullopt;
    // A picture starting at x 50 and 200 wide, with the split at 0.25, puts the divider at 100.
    return content.x + content.width * compareSplitFraction_;
}

void QVMiniViewerView::renderIfNeeded() {
    // Goes on when a queued request has not been answered as well, so the caller has the current
    // frame on return instead of waiting for the render thread.
    if (!needsRender_ && answeredGeneration_ >= requestedGeneration_) return;
    needsRender_ = false;
    // A frame on its way from the render thread is older than this one.
    answeredGeneration_ = shownGeneration_ = requestedGeneration_;
    setPreparingNoteShown(false);
    // The destructor runs on every way out of this function, so the compare callback hears of a
    // change after an early return or a failed render too.
    struct AvailabilityNote {
        QVMiniViewerView* view;
        bool was;
        ~AvailabilityNote() { view->noteCompareAvailability(was); }
    } note{this, compareAvailable()};
    writeRequest();
    const std::shared_ptr<GPUDevice> gpu = renderDevice();
    if (!renderer_ || !gpu) {
        processedTexture_.reset();
        processedImage_ = QImage();
        return;
    }
    const auto [targetWidth, targetHeight] = frameSize();
    try {
        // The target is reused from frame to frame and made anew when the size or the device
        // differs.
        if (!processedTexture_ || processedTexture_->width() != targetWidth ||
            processedTexture_->height() != targetHeight || processedTexture_->deviceRegistryID() != gpu->registryID()) {
            processedTexture_ = gpu->makeTexture({targetWidth, targetHeight, GPUPixelFormat::rgba8Unorm,
                                                  GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        }
        renderDevice_ = gpu;
        // When the renderer draws nothing, processedImage_ is already null, so paintEvent shows
        // its placeholder and no ready callback is sent.
        if (!drawFrame(*renderer_, *this, gpu, source_, processedTexture_, processedImage_)) return;
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "QVMiniViewerView: render failed: %s", e.what());
        processedImage_ = QImage();
        return;
    }
    if (onProcessedFrameReady_) onProcessedFrameReady_();
}

// The pixels of a processed frame: the source's, or the shown content's for a renderer that draws at
// the display's resolution.
std::pair<std::uint32_t, std::uint32_t> QVMiniViewerView::frameSize() const {
    // Needs a renderer and a source. Both callers make sure of that first, as renderDevice() gives
    // null without a source.
    if (!renderer_->prefersDisplayResolutionProcessing()) return {source_->width(), source_->height()};
    const QVRect content = contentRectInViewPoints();
    // A picture of 320 by 180 points on a display with ratio 2 is rendered at 640 by 360.
    return {pixels(content.width * devicePixelRatioF()), pixels(content.height * devicePixelRatioF())};
}

void QVMiniViewerView::scheduleRender() {
    if (!needsRender_) return;
    // Each job gets a copy of its own, so the main thread can go on changing the renderer while
    // the render thread draws.
    std::unique_ptr<QVMiniViewerRenderer> copy = renderer_ ? renderer_->makeRenderCopy() : nullptr;
    const std::shared_ptr<GPUDevice> gpu = renderDevice();
    // Without a copy or a device the work is done here and now. With no device, renderIfNeeded
    // also clears the old frame.
    if (!copy || !gpu) return renderIfNeeded();
    needsRender_ = false;
    writeRequest();
    RenderJob job;
    job.generation = ++requestedGeneration_;
    job.renderer = std::move(copy);
    // Built here on the main thread, where the view may be asked.
    job.canvas = std::make_unique<QVMiniViewerCanvasSnapshot>(*this);
    job.source = source_;
    job.device = gpu;
    std::tie(job.width, job.height) = frameSize();
    bool enqueue = false;
    {
        std::lock_guard lock(renderSlot_->mutex);
        renderSlot_->job = std::move(job);
        // exchange returns the earlier flag, so a queue item is added only if none is waiting.
        // Three requests made while the GPU is busy leave one item, and it draws the third.
        enqueue = !std::exchange(renderSlot_->queued, true);
    }
    if (enqueue) {
        QVMiniViewerRenderQueue().async([slot = renderSlot_, inbox = std::weak_ptr<Inbox>(inbox_)] {
            runRenderSlot(slot, inbox);
        });
    }
    // A running delay is not restarted: during a drag that asks for frames faster than every 300
    // ms, it would otherwise never run out.
    if (!preparingNoteShown_ && !preparingTimer_->isActive()) preparingTimer_->start();
}

// On the render thread: draws the slot's newest job with the renderer's copy and hands the frame to
// the main thread, where it finds the view only while the view is there.
void QVMiniViewerView::runRenderSlot(const std::shared_ptr<RenderSlot>& slot,
                                     const std::weak_ptr<Inbox>& inbox) {
    std::optional<RenderJob> job;
    {
        std::lock_guard lock(slot->mutex);
        job = std::move(slot->job);
        slot->job.reset();
        // Cleared under the same lock that takes the job. A job stored afterwards therefore queues
        // a new item instead of waiting for one that has already looked.
        slot->queued = false;
    }
    // The view's destructor empties the slot, and its queue item may still run after that.
    if (!job) return;
    RenderedFrame frame;
    frame.generation = job->generation;
    frame.device = job->device;
    try {
        // A fresh texture for each job, because the view may still be holding the previous
        // frame's.
        frame.texture = job->device->makeTexture({job->width, job->height, GPUPixelFormat::rgba8Unorm,
                                                  GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        drawFrame(*job->renderer, *job->canvas, job->device, job->source, frame.texture, frame.image);
    } catch (const std::exception& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "QVMiniViewerView: render failed: %s", e.what());
        // The frame is posted with a null image, so the request counts as answered and the view
        // can stop waiting for it.
        frame.image = QImage();
    }
    // Releases the renderer's copy, the snapshot and this reference to the source before the frame
    // is handed over.
    job.reset();
    Inbox::post(inbox, [frame](QVMiniViewerView& alive) { alive.takeRenderedFrame(frame); });
}

void QVMiniViewerView::takeRenderedFrame(const RenderedFrame& frame) {
    // Counts the answer even if the frame is not shown below; max keeps the number from going
    // back.
    answeredGeneration_ = std::max(answeredGeneration_, frame.generation);
    // If renderIfNeeded has drawn for request 5 in the meantime, shownGeneration_ is 5 and the
    // late frame 5 is dropped.
    if (frame.generation > shownGeneration_) {
        shownGeneration_ = frame.generation;
        const bool wasAvailable = compareAvailable();
        processedTexture_ = frame.texture;
        processedImage_ = frame.image;
        renderDevice_ = frame.device;
        noteCompareAvailability(wasAvailable);
        if (!processedImage_.isNull() && onProcessedFrameReady_) onProcessedFrameReady_();
    }
    if (!framePending()) setPreparingNoteShown(false);
    update();
}

void QVMiniViewerView::setPreparingNoteShown(bool shown) {
    // Also stops a delay that is still running while the note is hidden, which the early return
    // below would otherwise skip.
    if (!shown) preparingTimer_->stop();
    if (shown == preparingNoteShown_) return;
    preparingNoteShown_ = shown;
    update();
}

namespace {

// An FxOSCDrawing of the view's drawable pixels counted with y down, drawn into one with y up.
class FlippedDrawing final : public FxOSCDrawing {
public:
    // Keeps a reference, so the inner drawing must outlive this one.
    explicit FlippedDrawing(FxOSCDrawing& inner) : inner_(inner) {}
    double width() const override { return inner_.width(); }
    double height() const override { return inner_.height(); }
    void strokePath(std::span<const FxOSCPoint> points, bool closed, FxColor color, double lineWidth,
                    std::span<const double> dashPattern) override {
        inner_.strokePath(flipped(points), closed, color, lineWidth, dashPattern);
    }
    void fillPolygon(std::span<const FxOSCPoint> points, FxColor color) override {
        inner_.fillPolygon(flipped(points), color);
    }
    void strokeEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color, double lineWidth) override {
        inner_.strokeEllipse(flip(center), radiusX, radiusY, color, lineWidth);
    }
    void fillEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color) override {
        inner_.fillEllipse(flip(center), radiusX, radiusY, color);
    }
    void drawText(FxOSCPoint origin, std::string_view text, FxColor color, double pointSize) override {
        inner_.drawText(flip(origin), text, color, pointSize);
    }
    void drawSymbol(std::string_view name, FxOSCPoint center, double size, FxColor color) override {
        inner_.drawSymbol(name, flip(center), size, color);
    }

private:
    // With a height of 200, y 30 becomes 170. Radii, widths and sizes need no change, as a flip
    // keeps lengths.
    FxOSCPoint flip(FxOSCPoint p) const { return {p.x, inner_.height() - p.y}; }
    std::vector<FxOSCPoint> flipped(std::span<const FxOSCPoint> points) const {
        std::vector<FxOSCPoint> out;
        out.reserve(points.size());
        for (const FxOSCPoint p : points)
            out.push_back(flip(p));
        return out;
    }
    FxOSCDrawing& inner_;
};

// The knob of a tool's dot at size scale 1, in view points.
constexpr double kToolDotRadius = 6;

// Gives special keys fixed codes that do not depend on the event's text. Other keys give the first
// UTF-16 unit of their text, or 0 when there is none, which keyPressEvent takes as no tool key.
char16_t toolKeyOf(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Delete:
            return 127;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Return:
            return 13;
        case Qt::Key_Enter:
            return 3;
        case Qt::Key_Escape:
            return 27;
        default:
            break;
    }
    const QString text = event.text();
    return text.isEmpty() ? char16_t{0} : static_cast<char16_t>(text.at(0).unicode());
}

}  // namespace

double QVMiniViewerView::backingScaleFactor() const {
    return devicePixelRatioF();
}

std::uint64_t QVMiniViewerView::currentModifierFlags() const {
    // Asks the platform for the keys held now, not for the state at the last event Qt handled.
    return eventModifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
}

FxOSCPoint QVMiniViewerView::toolbarPointFromWidget(QPointF position) const {
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    // Toolbar points are device pixels with y down: at ratio 2, widget point (10, 20) becomes (20,
    // 40).
    return {position.x() * scale, position.y() * scale};
}

void QVMiniViewerView::encodeToolDotAtPoint(FxOSCPoint point, FxColor fill, double sizeScale) {
    // The drawing exists only while paintEvent runs the renderer's drawToolOverlay. At other times
    // this call and the other encode calls do nothing.
    if (!overlayDrawing_)
        return;
    const double radius = kToolDotRadius * sizeScale;
    overlayDrawing_->fillEllipse(point, radius, radius, fill);
    // The dark outline takes 0.6 of the fill's alpha, so it fades together with the dot.
    overlayDrawing_->strokeEllipse(point, radius, radius, {0, 0, 0, 0.6 * fill.alpha}, 1);
}

void QVMiniViewerView::encodeToolRingAtPoint(FxOSCPoint point, double radius, FxColor fill, FxColor stroke,
                                             double fillWidth, double outlineWidth) {
    if (!overlayDrawing_)
        return;
    // The wider outline goes first and the fill covers its middle: a fill of 2 with an outline of
    // 1 strokes 4 and then 2, leaving 1 on each side.
    overlayDrawing_->strokeEllipse(point, radius, radius, stroke, fillWidth + 2 * outlineWidth);
    overlayDrawing_->strokeEllipse(point, radius, radius, fill, fillWidth);
}

void QVMiniViewerView::encodeToolLineStripPoints(std::span<const FxOSCPoint> points, FxColor color, double halfWidth) {
    if (!overlayDrawing_ || points.size() < 2)
        return;
    overlayDrawing_->strokePath(points, false, color, 2 * halfWidth);
}

void QVMiniViewerView::encodeToolFillTexture(const std::shared_ptr<GPUTexture>& texture) {
    if (!overlayDrawing_ || !texture)
        return;
    const std::uint32_t w = texture->width(), h = texture->height();
    // Sized for four bytes a pixel in tightly packed rows. The cast comes first so that the
    // product is not computed in 32 bits.
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
    try {
        texture->getBytes(pixels.data(), std::size_t{w} * 4, {0, 0, w, h});
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "QVMiniViewerView: overlay read failed: %s",
                                     e.what());
        return;
    }
    overlayDrawing_->drawImage(pixels, w, h);
}

void QVMiniViewerView::paintEvent(QPaintEvent*) {
    // Until the first frame arrives, and while the preview plays, every paint looks for a new frame
    // rather than waiting for the next poll, so the clip keeps up with the playhead.
    if (!source_ || livePlaybackActive_) pollSource();
    // A renderer without a copy draws before this returns. Otherwise the code below paints the
    // last frame, and takeRenderedFrame asks for another paint when the new one arrives.
    scheduleRender();
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    const QVRect content = contentRectInViewPoints();
    // Without a picture, just the placeholder is painted; the return below leaves out the handles,
    // tools and toolbar.
    if (processedImage_.isNull() || content.isEmpty()) {
        painter.setPen(kPlaceholderText);
        const QString text = framePending() ? preparingText()
                             : source_      ? tr("Preview unavailable")
                                            : tr("Waiting for the clip…");
        painter.drawText(rect(), Qt::AlignCenter, text);
        return;
    }
    // Turns the y-up content rect into painter coordinates: in a view 200 high, a rect at y 30
    // that is 100 high starts at 70 from the top.
    const QRectF target(content.x, height() - content.y - content.height, content.width, content.height);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (compareAvailable() && compareBypassing_) {
        painter.drawImage(target, sourceImage_);
    } else if (const auto divider = compareDividerX()) {
        // Graded on the left, the original on the right of the divider.
        const double split = *divider - content.x;
        const QRectF left(target.x(), target.y(), split, target.height());
        const QRectF right(target.x() + split, target.y(), target.width() - split, target.height());
        // Maps a part of the target to the same part of an image, by that image's own width, since
        // the two images may differ in size. With a target 400 wide and an image 1600 wide, a part
        // at 100 that is 300 wide reads from 400 for 1200 pixels.
        const auto sourceRect = [&](const QImage& image, const QRectF& part) {
            const double scale = image.width() / target.width();
            return QRectF((part.x() - target.x()) * scale, 0, part.width() * scale, image.height());
        };
        painter.drawImage(left, processedImage_, sourceRect(processedImage_, left));
        painter.drawImage(right, sourceImage_, sourceRect(sourceImage_, right));
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawLine(QPointF(*divider, target.top()), QPointF(*divider, target.bottom()));
    } else {
        painter.drawImage(target, processedImage_);
    }
    if (preparingNoteShown_) Palette::drawNotePill(painter, target, preparingText());  // over the last frame
    if (!renderer_)
        return;
    // Handles and tools are drawn in view points, the same space that press() and hover() pass to
    // the renderer.
    QtOSCDrawing drawing(painter, width(), height(), 1.0);
    const auto scene = renderer_->handleScene(*this, content);
    if (!scene.isEmpty())
        QVMiniViewerDrawHandleScene(drawing, scene);
    overlayDrawing_ = &drawing;
    renderer_->drawToolOverlay(*this, content);
    // `drawing` lives on this stack frame, so the pointer must not stay set after the overlay is
    // drawn.
    overlayDrawing_ = nullptr;
    QtOSCDrawing pixels(painter, width(), height(), devicePixelRatioF());
    // Flipped so that the toolbar is drawn in the same y-down device pixels in which
    // toolbarPointFromWidget reports the pointer.
    FlippedDrawing toolbar(pixels);
    const QVSize drawable = drawableSize();
    renderer_->drawToolbar(*this, toolbar, drawable.width, drawable.height);
}

void QVMiniViewerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Other renderers draw at the source's size, so their frame is just scaled to the new bounds.
    if (renderer_ && renderer_->prefersDisplayResolutionProcessing()) needsRender_ = true;
}

// Decides who owns the gesture until release, in order: toolbar, active drawing tool, Alt-click on
// a handle, handle drag, background. The caller must have checked that there is a renderer.
void QVMiniViewerView::press(QMouseEvent* event) {
    const FxOSCPoint point = viewPointFromWidget(event->position());
    const QVRect content = contentRectInViewPoints();
    const std::uint64_t flags = eventModifierFlagsFromQt(event->modifiers());
    const FxOSCPoint toolbarPoint = toolbarPointFromWidget(event->position());
    if (renderer_->toolbarTagAtPoint(*this, toolbarPoint) != 0) {
        // A press the toolbar does not use is swallowed, so it cannot reach a tool or handle lying
        // under the bar.
        gesture_ = renderer_->toolbarMouseDownAtPoint(*this, toolbarPoint) ? Gesture::toolbar : Gesture::swallowed;
    } else if (renderer_->toolDrawingActive(*this)) {
        renderer_->toolDownAtPoint(*this, point, content, flags);
        gesture_ = Gesture::tool;
    } else if ((event->modifiers() & Qt::AltModifier) && renderer_->optClickHandleAtPoint(*this, point, content)) {
        gesture_ = Gesture::swallowed;
    } else if (renderer_->handleHitAtPoint(*this, point, content) &&
               renderer_->beginHandleDragAtPoint(*this, point, content)) {
        gesture_ = Gesture::handle;
    } else {
        renderer_->backgroundClickAtPoint(*this, point, content);
        // A background click is finished at the press, so the moves and the release that follow
        // are not sent to the renderer.
        gesture_ = Gesture::swallowed;
    }
    update();
}

void QVMiniViewerView::setGrabsKeyFocusOnClick(bool grabs) { setFocusPolicy(grabs ? Qt::ClickFocus : Qt::NoFocus); }

void QVMiniViewerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Tested before the renderer sees the press, so the divider wins over handles, tools and
        // toolbar. A divider at x 100 takes presses from 94 to 106.
        if (const auto divider = compareDividerX(); divider && std::fabs(event->position().x() - *divider) <= kDividerReach) {
            draggingDivider_ = true;
            return;
        }
    }
    if (!renderer_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press(event);
}

void QVMiniViewerView::showCursor(const std::optional<FxCursor>& cursor) {
    if (cursor) {
        setCursor(qtCursorShape(*cursor));
    } else {
        unsetCursor();
    }
}

// The toolbar button under the pointer names itself; a tooltip set on the view by someone else
// stays while the pointer is off the toolbar.
void QVMiniViewerView::showToolbarToolTip(const std::string& text) {
    if (text.empty() && !toolbarToolTipShown_) return;
    toolbarToolTipShown_ = !text.empty();
    setFollowingToolTip(*this, QString::fromStdString(text));
}

void QVMiniViewerView::hover(QMouseEvent* event) {
    const FxOSCPoint point = viewPointFromWidget(event->position());
    const QVRect content = contentRectInViewPoints();
    const std::int32_t tag = renderer_->toolbarTagAtPoint(*this, toolbarPointFromWidget(event->position()));
    // Sent on each hover, with 0 when no button is under the pointer, so that the last button does
    // not stay highlighted. A negative tag still counts as toolbar below.
    renderer_->toolbarHoverTag(*this, tag > 0 ? tag : 0);
    showToolbarToolTip(tag > 0 ? renderer_->toolbarTooltipForTag(*this, tag) : std::string());
    if (tag != 0)
        return showCursor(renderer_->toolbarCursorForTag(*this, tag));
    if (renderer_->toolDrawingActive(*this)) {
        renderer_->toolMovedToPoint(*this, point, content);
        // A picture cursor from the tool takes precedence over a standard shape.
        if (const auto picture = renderer_->toolCursorPictureAtPoint(*this, point, content))
            return setCursor(qtCursorForPicture(*picture));
        return showCursor(renderer_->toolCursorAtPoint(*this, point, content));
    }
    showCursor(renderer_->cursorAtPoint(*this, point, content));
}

void QVMiniViewerView::mouseMoveEvent(QMouseEvent* event) {
    if (draggingDivider_) {
        const QVRect content = contentRectInViewPoints();
        // Guards the division when the picture is gone or has shrunk to almost nothing.
        if (content.width > 1) {
            setCompareSplitFraction((event->position().x() - content.x) / content.width);
            // Reports the stored fraction, already clamped, so a drag past the left edge reports
            // 0.02.
            if (onCompareSplitFractionChanged_) onCompareSplitFractionChanged_(compareSplitFraction_);
        }
        return;
    }
    if (!renderer_) return;
    const FxOSCPoint point = viewPointFromWidget(event->position());
    const QVRect content = contentRectInViewPoints();
    pointerOverPicture_ = content.contains(point);
    const std::uint64_t flags = eventModifierFlagsFromQt(event->modifiers());
    // The owner chosen at the press gets the moves, even when the pointer has left the handle or
    // the toolbar. Hovering happens only while no gesture runs.
    switch (gesture_) {
        case Gesture::handle:
            renderer_->dragHandleToPoint(*this, point, content, flags);
            break;
        case Gesture::tool:
            renderer_->toolDraggedToPoint(*this, point, content, flags);
            break;
        case Gesture::toolbar:
            renderer_->toolbarDraggedToPoint(*this, toolbarPointFromWidget(event->position()));
            break;
        case Gesture::swallowed:
            break;
        case Gesture::none:
            hover(event);
            break;
    }
    update();
}

void QVMiniViewerView::mouseReleaseEvent(QMouseEvent* event) {
    // Ends a divider drag and keeps its release from the renderer, which did not see the press
    // either.
    if (event->button() == Qt::LeftButton && std::exchange(draggingDivider_, false)) return;
    if (!renderer_ || event->button() != Qt::LeftButton || gesture_ == Gesture::none) {
        return QWidget::mouseReleaseEvent(event);
    }
    // Cleared before the renderer is told, so the view is already out of the gesture if the call
    // leads back here.
    const Gesture ended = std::exchange(gesture_, Gesture::none);
    if (ended == Gesture::handle)
        renderer_->endHandleDrag(*this);
    if (ended == Gesture::tool) {
        renderer_->toolUpAtPoint(*this, viewPointFromWidget(event->position()), contentRectInViewPoints());
    }
    if (ended == Gesture::toolbar)
        renderer_->toolbarMouseUp(*this);
    update();
}

// A drawing tool counts clicks itself, so a second click reaches it as a press; elsewhere the
// renderer gets the double click, and a press when it does not use it.
void QVMiniViewerView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!renderer_ || event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    const bool onToolbar = renderer_->toolbarTagAtPoint(*this, toolbarPointFromWidget(event->position())) != 0;
    if (!onToolbar && !renderer_->toolDrawingActive(*this) &&
        renderer_->doubleClickAtPoint(*this, viewPointFromWidget(event->position()), contentRectInViewPoints())) {
        // Qt sends a double click in place of the second press, with a release still to come.
        // Swallowing it keeps that release and the moves before it from the renderer.
        gesture_ = Gesture::swallowed;
        update();
        return;
    }
    press(event);
}

void QVMiniViewerView::leaveEvent(QEvent* event) {
    pointerOverPicture_ = false;
    if (renderer_)
        renderer_->toolbarHoverTag(*this, 0);
    QWidget::leaveEvent(event);
}

void QVMiniViewerView::setRevealHidden(bool reveal) {
    if (!renderer_ || renderer_->revealHidden() == reveal) return;
    renderer_->setRevealHidden(reveal);
    update();
}

void QVMiniViewerView::keyPressEvent(QKeyEvent* event) {
    // Alt is used up here and does not reach the renderer as a key; the renderer sees it as a flag
    // on other events.
    if (event->key() == Qt::Key_Alt) return setRevealHidden(true);
    if (renderer_) {
        // Letters are handed over as typed, whatever a modifier made of the text.
        const int key = event->key();
        // Both G and Shift+G give "g", and Ctrl+G does too, although Qt's text for it would be a
        // control character. The flags tell the renderer which modifiers were held.
        const std::string characters = key >= Qt::Key_A && key <= Qt::Key_Z
                                           ? std::string(1, static_cast<char>('a' + (key - Qt::Key_A)))
                                           : event->text().toStdString();
        const std::uint64_t flags = eventModifierFlagsFromQt(event->modifiers());
        const char16_t toolKey = toolKeyOf(*event);
        // The toolbar is asked first, and the tool only if the toolbar did not use the key. A key
        // neither uses goes on to QWidget, which leaves it for the parent.
        if (renderer_->toolbarKeyDownChars(*this, characters, flags) ||
            (toolKey != 0 && renderer_->toolKeyDown(*this, toolKey))) {
            update();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void QVMiniViewerView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Alt) return setRevealHidden(false);
    QWidget::keyReleaseEvent(event);
}

}  // namespace vantrel
