/*
 * Supplies a mini viewer with its processed picture and with the handles drawn over it, both
 * worked out from a timeline, a playhead fraction and a table of live values. Reading a value
 * tries the live table, then the lane at the playhead, then a default; an edit builds a new
 * timeline, swaps it in and tells the owner. Pointer events are offered to the point handles, then
 * the crop box, then the rotation handles, and the first to accept one ends the search. A drag
 * must run begin, move, end: each crop move commits a value, and the end of the drag persists the
 * timeline. While motion blur is encoded the playhead is moved for each sample and put back
 * afterwards, so code that reads values during that time sees the sample's moment.
 */
#include "VantrelKit/QVMiniViewerRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"
#include "VantrelKit/QVRenderEncoding.hpp"

namespace vantrel {

namespace {

// Largest distance, in clip fractions, between the playhead and the moment a live value was pushed
// for at which the value still counts.
constexpr double kLiveFractionTolerance = 0.0001;
constexpr std::int32_t kMaxMotionBlurSamples = 64;

// An empty list passes, so callers that check with this still accept empty values.
bool isFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The result is stored because later passes sample these textures. The load action is the caller's
// choice: clear to start a sum, load to add to it, dontCare when the draw replaces everything.
GPURenderPassDescriptor passInto(const std::shared_ptr<GPUTexture>& texture, GPULoadAction load) {
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    pass.colorAttachments[0].loadAction = load;
    pass.colorAttachments[0].storeAction = GPUStoreAction::store;
    return pass;
}

// The passes share one vertex shader and differ in fragment shader, blend mode and target format.
// The result can be null, and callers test it before encoding.
std::shared_ptr<GPURenderPipelineState> kitPipeline(const char* key, std::uint64_t registryID, GPUPixelFormat format,
                                                    const char* fragment, GPUBlendMode blend) {
    return QVMetalDeviceCache::sharedCache().buildAndRegisterPipelineStateForPluginID(
        key, registryID, format, kKitShaderBundle, "QVVertexShader", fragment, static_cast<std::uint32_t>(blend));
}

std::string cropReadout(const QVObjectRect& rect) {
    // Shows size, not position: a rect from 0.1 to 0.6 across and 0.25 to 1 up reads "50% x 75%".
    // snprintf cuts off text that would overrun the buffer.
    char text[48];
    std::snprintf(text, sizeof text, "%.0f%% x %.0f%%", (rect.maxX - rect.minX) * 100, (rect.maxY - rect.minY) * 100);
    return text;
}

}  // namespace

// The sets receive the renderer while it is still under construction, so their constructors must
// not ask it for values.
QVMiniViewerRenderer::QVMiniViewerRenderer() : pointSet_(*this), rotationSet_(*this) {}

QVMiniViewerRenderer::~QVMiniViewerRenderer() = default;

void QVMiniViewerRenderer::setTimeline(QVTimeline timeline) { timeline_ = std::move(timeline); }

// One queue for the whole process, created on the first call; initialising a local static is
// thread-safe.
DispatchQueue& QVMiniViewerRenderQueue() {
    static DispatchQueue queue("com.vantrel.VantrelKit.miniViewer.render");
    return queue;
}

// Copies what rendering reads and leaves out handle sets, hidden labels, the lock and the
// callbacks, so work on the copy does not notify this renderer's owner. A new field that affects
// the picture has to be added here, or the copy renders with its own old value.
void QVMiniViewerRenderer::copyRenderStateTo(QVMiniViewerRenderer& copy) const {
    copy.timeline_ = timeline_;
    copy.editFraction_ = editFraction_;
    copy.clipDurationSeconds_ = clipDurationSeconds_;
    copy.clipTimelineStartSec_ = clipTimelineStartSec_;
    copy.linkTimelineSec_ = linkTimelineSec_;
    copy.linkSelfUUID_ = linkSelfUUID_;
    copy.previewMotionBlurEnabled_ = previewMotionBlurEnabled_;
    copy.previewMotionBlurSamples_ = previewMotionBlurSamples_;
    copy.previewMotionBlurAverage_ = previewMotionBlurAverage_;
    copy.previewMotionBlurShutterFraction_ = previewMotionBlurShutterFraction_;
    copy.liveValues_ = liveValues_;
}

void QVMiniViewerRenderer::setEditFraction(double fraction) {
    // A NaN or infinite fraction is ignored and the playhead stays put. Finite values are not
    // limited to 0 to 1.
    if (std::isfinite(fraction)) editFraction_ = fraction;
}

void QVMiniViewerRenderer::setPreviewMotionBlurSamples(std::int32_t samples) {
    // 0 becomes 1 and 100 becomes 64. One sample amounts to no blur, since processSourceTexture
    // needs at least two.
    previewMotionBlurSamples_ = std::clamp(samples, 1, kMaxMotionBlurSamples);
}

void QVMiniViewerRenderer::setPreviewMotionBlurShutterFraction(double fraction) {
    // Non-finite input is tested first because std::clamp would hand NaN straight back. The 0 used
    // instead switches the blur off.
    previewMotionBlurShutterFraction_ = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

// --- values ---------------------------------------------------------------------------------

std::optional<std::vector<double>> QVMiniViewerRenderer::liveValues(const std::string& label) const {
    const auto live = liveValues_.find(label);
    // Live values belong to the fraction they were pushed for; a move of the playhead shows the
    // timeline again.
    if (live == liveValues_.end() || std::fabs(live->second.fraction - editFraction_) >= kLiveFractionTolerance) {
        // The entry stays in the map, so the value shows again if the playhead returns. Pushed at
        // 0.5, it counts at 0.50005 but not at 0.501.
        return std::nullopt;
    }
    return live->second.values;
}

std::vector<double> QVMiniViewerRenderer::rootValuesForLabel(const std::string& label) const {
    // Live values come first so that a change under way shows before it reaches the timeline.
    if (auto live = liveValues(label)) return *live;
    if (const QVLane* lane = timeline_.laneWithKey(label); lane && !lane->keyposes.empty()) {
        return QVLaneDisplayValueAtFraction(*lane, editFraction_);
    }
    return defaultValuesForLabel(label);
}

std::vector<double> QVMiniViewerRenderer::valuesForLabel(const std::string& label) const {
    return rootValuesForLabel(label);
}

void QVMiniViewerRenderer::setLiveValues(std::vector<double> values, const std::string& label, double fraction) {
    // Bad input is dropped without notice and an earlier entry for the label survives. The
    // fraction stored is the caller's, so a value pushed for another moment stays unseen until the
    // playhead gets there.
    if (label.empty() || !isFinite(values) || !std::isfinite(fraction)) return;
    liveValues_[label] = {std::move(values), fraction};
}

void QVMiniViewerRenderer::clearLiveValues() { liveValues_.clear(); }

bool QVMiniViewerRenderer::commitValues(const std::vector<double>& values, const std::string& label,
                                        QVMiniViewerCanvas* canvas) {
    if (handlesLocked_ || !isFinite(values)) return false;
    // The edit is made on a new timeline, so when it yields nothing the current one is untouched
    // and the caller gets false.
    auto next = QVTimelineSettingValuesNearestFraction(timeline_, label, editFraction_, values);
    if (!next) return false;
    // Without this the old live value would keep hiding the one just committed, because reads look
    // there first.
    liveValues_.erase(label);
    commitTimeline(std::move(*next), canvas);
    return true;
}

void QVMiniViewerRenderer::commitTimeline(QVTimeline timeline, QVMiniViewerCanvas* canvas) {
    // The member is replaced before the callback runs, so an owner that reads back from the
    // renderer already sees the new timeline. A null canvas skips the redraw. Persisting is left
    // to persistTimeline, so a drag can commit many times and save once.
    timeline_ = std::move(timeline);
    if (onTimelineMutated) onTimelineMutated(timeline_);
    if (canvas) canvas->setNeedsDisplay();
}

void QVMiniViewerRenderer::persistTimeline() {
    if (onTimelinePersist) onTimelinePersist(timeline_);
}

// --- visibility -----------------------------------------------------------------------------

void QVMiniViewerRenderer::toggleHandleVisibility(const std::string& label) {
    if (label.empty()) return;
    // erase returns 0 when the label was not hidden, and only then is it inserted. The callback
    // afterwards gets the label but not the new state.
    if (!hiddenLabels_.erase(label)) hiddenLabels_.insert(label);
    if (onHandleVisibilityToggled) onHandleVisibilityToggled(label);
}

bool QVMiniViewerRenderer::isConstantLabel(const std::string& label) const {
    const QVLane* lane = timeline_.laneWithKey(label);
    // A missing lane, or one with fewer than two keyposes, cannot change over time.
    if (!lane || lane->keyposes.size() < 2) return true;
    // Keyposes are compared exactly with the first one, with no tolerance, so a tiny rounding
    // difference already makes the label animated.
    const auto& first = lane->keyposes.front().values;
    return std::all_of(lane->keyposes.begin(), lane->keyposes.end(),
                       [&](const QVKeyPose& keypose) { return keypose.values == first; });
}

bool QVMiniViewerRenderer::labelVisibleOrRevealing(const std::string& label) const {
    return !hiddenLabels_.contains(label) || revealHidden_;
}

double QVMiniViewerRenderer::ghostAlphaForLabel(const std::string& label) const {
    // Depends on the hidden set alone. A hidden label is drawn at all only while
    // labelVisibleOrRevealing lets it through, and then it appears faded.
    return hiddenLabels_.contains(label) ? kGhostAlpha : 1.0;
}

std::optional<FxCursor> QVMiniViewerRenderer::visibilityCursorForLabel(const std::string& label) const {
    // While hidden handles are revealed, any named label gets the pointing hand, hidden or not, as
    // a click there toggles it.
    if (label.empty() || !revealHidden_)
        return std::nullopt;
    return FxCursor::pointingHand;
}

// --- hooks ----------------------------------------------------------------------------------

std::optional<QVLane> QVMiniViewerRenderer::templateLaneForLabel(const std::string& label) const {
    // Returns a copy, so the caller may keep it after a commit has replaced the timeline.
    if (const QVLane* lane = timeline_.laneWithKey(label)) return *lane;
    return std::nullopt;
}

std::vector<double> QVMiniViewerRenderer::defaultValuesForLabel(const std::string& label) const {
    const auto lane = templateLaneForLabel(label);
    // Uses the first keypose whatever the playhead says. A label with no lane or no keyposes gives
    // an empty list, which callers have to expect.
    if (!lane || lane->keyposes.empty()) return {};
    return lane->keyposes.front().values;
}

int QVMiniViewerRenderer::valueTypeForLabel(const std::string& label) const {
    const auto lane = templateLaneForLabel(label);
    return lane ? lane->valueType : kQVValueTypeNumber;
}

FxOSCPoint QVMiniViewerRenderer::handlePointForContentRect(const QVRect& contentRect, FxOSCPoint position) const {
    return QVSpaceForContentRect(contentRect).canvasFromObject(position);
}

// --- rendering ------------------------------------------------------------------------------

bool QVMiniViewerRenderer::encodeEffectFromSource(const std::shared_ptr<GPUTexture>& source,
                                                  const std::shared_ptr<GPUTexture>& destination,
                                                  GPUCommandBuffer& commandBuffer) {
    // True means that the commands were encoded, not that the GPU has run them.
    if (!source || !destination) return false;
    auto pipeline = kitPipeline("com.vantrel.VantrelKit.miniViewer.copy", destination->deviceRegistryID(),
                                destination->pixelFormat(), "QVTexturePassthroughFragment", GPUBlendMode::none);
    if (!pipeline) return false;
    try {
        // With dontCare the old pixels are undefined, so the strip has to cover the whole
        // destination.
        auto encoder = commandBuffer.renderCommandEncoder(passInto(destination, GPULoadAction::dontCare));
        encoder->setRenderPipelineState(pipeline);
        encoder->setFragmentTexture(source, 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        return true;
    } catch (const GPUError& e) {
        // A GPU error ends here as a log entry and a false result; it does not reach the caller.
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "QVMiniViewerRenderer: copy failed: %s",
                                     e.what());
        return false;
    }
}

bool QVMiniViewerRenderer::processSourceTexture(QVMiniViewerCanvas& view, const std::shared_ptr<GPUTexture>& source,
                                                const std::shared_ptr<GPUTexture>& destination,
                                                GPUCommandBuffer& commandBuffer) {
    setCanvas(&view);
    const std::int32_t samples = previewMotionBlurSamples_;
    // Plain encoding is used whenever blur would have no effect. The test for two samples also
    // protects the division by samples - 1 below. A null destination goes this way too, and the
    // encoder rejects it.
    if (!previewMotionBlurEnabled_ || samples < 2 || !(previewMotionBlurShutterFraction_ > 0) || !destination) {
        return encodeEffectFromSource(source, destination, commandBuffer);
    }
    const std::uint64_t device = destination->deviceRegistryID();
    // Averaging in linear light needs display-encoded colours decoded before the sum and encoded
    // again at the end. In the other cases the stored numbers are averaged directly. The two
    // variants use separate keys because their shaders differ.
    const bool encoded = previewMotionBlurAverage_ == QVMotionBlurAverage::linearLight &&
                         QVPixelFormatHoldsDisplayEncodedColour(destination->pixelFormat());
    auto accumulate = kitPipeline(encoded ? "com.vantrel.VantrelKit.miniViewer.accumulateDecoded"
                                          : "com.vantrel.VantrelKit.miniViewer.accumulate",
                                  device, GPUPixelFormat::rgba16Float,
                                  encoded ? "QVScaledDecodedTextureFragment" : "QVScaledTextureFragment",
                                  GPUBlendMode::additive);
    auto resolve = kitPipeline(encoded ? "com.vantrel.VantrelKit.miniViewer.resolveEncoded"
                                       : "com.vantrel.VantrelKit.miniViewer.resolve",
                               device, destination->pixelFormat(),
                               encoded ? "qvGammaFS" : "QVTexturePassthroughFragment", GPUBlendMode::none);
    auto gpu = QVMetalDeviceCache::sharedCache().deviceWithRegistryID(device);
    // Without the blur pipelines or the device, the viewer still gets a sharp picture.
    if (!accumulate || !resolve || !gpu) return encodeEffectFromSource(source, destination, commandBuffer);

    // Samples are summed in float so an 8-bit destination loses nothing until the last write.
    const GPUTextureDescriptor floatTarget{destination->width(), destination->height(), GPUPixelFormat::rgba16Float,
                                           GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1};
    // Samples share the destination's size and format, so the effect encodes into them just as it
    // would into the destination.
    const GPUTextureDescriptor sampleTarget{destination->width(), destination->height(), destination->pixelFormat(),
                                            GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1};
    // Everything from here to the restore at the end runs with a borrowed playhead; the path must
    // not return early.
    const double savedFraction = editFraction_;
    bool ok = true;
    previewMotionBlurSampling_ = true;
    try {
        auto sum = gpu->makeTexture(floatTarget);
        // An empty pass whose only work is the clear. The sample passes load the sum, so without
        // it they would add to undefined pixels.
        commandBuffer.renderCommandEncoder(passInto(sum, GPULoadAction::clear))->endEncoding();
        // With additive blending, equal weights add up to the average: four samples count 0.25
        // each.
        const float weight = 1.0f / static_cast<float>(samples);
        for (std::int32_t i = 0; i < samples && ok; ++i) {
            // Each sample gets its own texture: the command buffer runs later, after all encodes.
            auto sample = gpu->makeTexture(sampleTarget);
            // Spreads the samples evenly from one shutter length before the playhead up to the
            // playhead itself. With five samples, a shutter of 0.1 and the playhead at 0.5, they
            // fall at 0.4, 0.425, 0.45, 0.475 and 0.5. Close to the clip's start the early ones
            // can be negative.
            editFraction_ = savedFraction - previewMotionBlurShutterFraction_ * (samples - 1 - i) / (samples - 1);
            ok = encodeEffectFromSource(source, sample, commandBuffer);
            if (!ok) break;
            auto encoder = commandBuffer.renderCommandEncoder(passInto(sum, GPULoadAction::load));
            encoder->setRenderPipelineState(accumulate);
            encoder->setFragmentTexture(sample, 0);
            encoder->setFragmentBytes(&weight, sizeof weight, 1);
            encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
            encoder->endEncoding();
        }
        // The destination is written only after all samples are in the sum, so a failed sample
        // leaves it without a partial average.
        if (ok) {
            auto encoder = commandBuffer.renderCommandEncoder(passInto(destination, GPULoadAction::dontCare));
            encoder->setRenderPipelineState(resolve);
            encoder->setFragmentTexture(sum, 0);
            encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
            encoder->endEncoding();
        }
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "QVMiniViewerRenderer: motion blur failed: %s",
                                     e.what());
        ok = false;
    }
    // Reached after success, after a failed sample and after a caught GPUError alike.
    editFraction_ = savedFraction;
    previewMotionBlurSampling_ = false;
    return ok;
}

// --- the base's own handles -----------------------------------------------------------------

bool QVMiniViewerRenderer::hasLane(const std::string& label) const {
    // A label counts only if the current timeline has a lane for it; naming one is not enough.
    return !label.empty() && timeline_.laneWithKey(label) != nullptr;
}

void QVMiniViewerRenderer::syncBaseHandles() {
    const std::string point = hasLane(pointLabel()) ? pointLabel() : std::string();
    // The set is rebuilt only when its label or its number of controllers no longer fits. This
    // runs on nearly every query, and a rebuild each time would needlessly replace the
    // controllers.
    if (point != syncedPointLabel_ || pointSet_.controllers().size() != (point.empty() ? 0u : 1u)) {
        pointSet_.setLaneLabels(point.empty() ? std::vector<std::string>{} : std::vector<std::string>{point});
        syncedPointLabel_ = point;
    }
    const std::string rotation = hasLane(rotationLabel()) ? rotationLabel() : std::string();
    const QVLane* lane = rotation.empty() ? nullptr : timeline_.laneWithKey(rotation);
    // The first keypose decides how many angles the lane holds; a lane without keyposes counts as
    // one.
    const std::size_t components = lane && !lane->keyposes.empty() ? lane->keyposes.front().values.size() : 1;
    // 7 is 1 + 2 + 4, rings for x, y and z. With one or two components only the z ring, 4, is
    // shown.
    const std::uint32_t axes = components >= 3 ? 7u : 4u;
    const bool linked = !point.empty();
    if (rotation != syncedRotationLabel_ || axes != syncedRotationAxes_ || linked != syncedRotationLinked_) {
        std::vector<QVRotationDescription> rotations;
        if (!rotation.empty()) {
            QVRotationDescription description;
            description.label = rotation;
            description.axes = axes;
            description.linkLabel = point;
            // The unit rect is only a probe for whether the rotation has a centre of its own. If
            // so, that centre replaces the link to the point handle, and the lambda asks again for
            // each real content rect, with the middle of the picture as fallback.
            if (rotationCenterFraction({0, 0, 1, 1})) {
                description.linkLabel.clear();
                description.centerFraction = [this](const QVRect& contentRect) {
                    return rotationCenterFraction(contentRect).value_or(std::array{0.5, 0.5});
                };
            }
            rotations.push_back(std::move(description));
        }
        // An empty list is passed on as well, which removes the ring once its lane is gone.
        rotationSet_.setRotations(std::move(rotations));
        syncedRotationLabel_ = rotation;
        syncedRotationAxes_ = axes;
        syncedRotationLinked_ = linked;
    }
}

// Synchronising on access means that a timeline swapped in since the last call is reflected before
// the set is used.
QVPointOSCSet& QVMiniViewerRenderer::basePointSet() {
    syncBaseHandles();
    return pointSet_;
}

QVRotationOSCSet& QVMiniViewerRenderer::baseRotationSet() {
    syncBaseHandles();
    return rotationSet_;
}

bool QVMiniViewerRenderer::cropShown() const {
    const std::string label = cropLabel();
    // A crop the user hid still counts as shown while hidden handles are revealed; hiding all
    // handles or suppressing the label has no such exception.
    return hasLane(label) && !handlesHidden_ && !suppressedLabels_.contains(label) && labelVisibleOrRevealing(label);
}

std::vector<QVMiniPointGlyph> QVMiniViewerRenderer::extraPointHandleGlyphs(QVMiniViewerCanvas&,
                                                                           const QVRect& contentRect) {
    return basePointSet().handleGlyphsForContentRect(contentRect);
}

std::vector<QVMiniRing> QVMiniViewerRenderer::extraRings(QVMiniViewerCanvas&, const QVRect&) { return {}; }

std::vector<QVMiniBox> QVMiniViewerRenderer::boxes(QVMiniViewerCanvas&, const QVRect& contentRect) {
    if (!cropShown() || contentRect.isEmpty()) return {};
    const std::string label = cropLabel();
    const QVObjectRect box = QVRectFromCropModel(valuesForLabel(label));
    // The size readout appears only while a part of the crop is being dragged, since dragPart is 0
    // otherwise.
    return {cropEditor_.boxForContentRect(contentRect, box, cropEditor_.dragPart() ? cropReadout(box) : std::string(),
                                          ghostAlphaForLabel(label))};
}

std::vector<QVMiniRotation> QVMiniViewerRenderer::rotationOSCs(QVMiniViewerCanvas&, const QVRect& contentRect) {
    return baseRotationSet().rotationsForContentRect(contentRect);
}

std::vector<QVMiniMotionPath> QVMiniViewerRenderer::extraMotionPaths(QVMiniViewerCanvas&, const QVRect& contentRect) {
    return basePointSet().motionPathBundlesForContentRect(contentRect);
}

std::optional<std::array<double, 2>> QVMiniViewerRenderer::gridSpacing(QVMiniViewerCanvas&, const QVRect&) {
    return std::nullopt;
}

QVMiniSnapGuide QVMiniViewerRenderer::snapGuide(QVMiniViewerCanvas&) { return pointSet_.snapGuide(); }

bool QVMiniViewerRenderer::handleHitAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) {
    setCanvas(&view);
    // Points, then crop, then rotation: the cursor, drag and option-click methods keep the same
    // order, so the handle the pointer indicates is the one that reacts.
    if (basePointSet().handleHitAtPoint(point, contentRect)) return true;
    if (cropShown() &&
        cropEditor_.hitPartAtPoint(point, contentRect, QVRectFromCropModel(valuesForLabel(cropLabel()))) != 0) {
        return true;
    }
    return baseRotationSet().handleHitAtPoint(point, contentRect);
}

std::optional<FxCursor> QVMiniViewerRenderer::cursorAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                            const QVRect& contentRect) {
    if (contentRect.isEmpty()) return std::nullopt;
    setCanvas(&view);
    if (auto cursor = basePointSet().cursorAtPoint(point, contentRect)) return cursor;
    if (cropShown()) {
        // During a drag the held part decides, so the cursor does not change when the pointer
        // slips off the handle.
        const std::int32_t part = cropEditor_.dragPart()
                                      ? cropEditor_.dragPart()
                                      : cropEditor_.hitPartAtPoint(point, contentRect,
                                                                   QVRectFromCropModel(valuesForLabel(cropLabel())));
        // Part 1 moves the whole box and parts from 2 up are handles, so part 2 is handle 0, the
        // bottom-left corner. Part 0 is a miss and falls through to the rotation.
        if (part == 1) return FxCursor::move;
        if (part >= 2) return QVResizeCursorForBoxHandle(part - 2);
    }
    return baseRotationSet().cursorAtPoint(point, contentRect);
}

bool QVMiniViewerRenderer::beginHandleDragAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                  const QVRect& contentRect) {
    if (handlesLocked_) return false;
    setCanvas(&view);
    if (basePointSet().beginDragAtPoint(point, contentRect, &view)) return true;
    if (cropShown()) {
        const QVObjectRect box = QVRectFromCropModel(valuesForLabel(cropLabel()));
        const std::int32_t part = cropEditor_.hitPartAtPoint(point, contentRect, box);
        if (part != 0) {
            // The editor gets the box as it was when grabbed. No value has changed yet, so
            // redrawing the handles is enough.
            cropEditor_.beginDrag(part, point, contentRect, box);
            view.setHandlesNeedDisplay();
            return true;
        }
    }
    return baseRotationSet().beginDragAtPoint(point, contentRect, &view);
}

bool QVMiniViewerRenderer::dragHandleToPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                                             std::uint64_t modifierFlags) {
    setCanvas(&view);
    // Moves use the sets directly, without synchronising, so the handles are not rebuilt in the
    // middle of a drag. Each one reports whether the drag is its own.
    if (pointSet_.dragToPoint(point, contentRect, &view, modifierFlags)) return true;
    if (cropEditor_.dragPart() != 0) {
        const auto model = QVCropModelFromRect(cropEditor_.dragTo(point, contentRect, modifierFlags));
        // The result is ignored on purpose of ownership: even if the commit is refused, the drag
        // still belongs to the crop and must not go on to the rotation.
        commitValues({model.begin(), model.end()}, cropLabel(), &view);
        return true;
    }
    return rotationSet_.dragToPoint(point, contentRect, &view, modifierFlags);
}

void QVMiniViewerRenderer::endHandleDrag(QVMiniViewerCanvas& view) {
    setCanvas(&view);
    if (pointSet_.endDragOnCanvas(&view)) return;
    if (cropEditor_.dragPart() != 0) {
        // The drag ends before the redraw, so the readout is already gone when the boxes are built
        // again. Saving here gives one persist for the whole crop drag.
        cropEditor_.endDrag();
        persistTimeline();
        view.setHandlesNeedDisplay();
        return;
    }
    rotationSet_.endDragOnCanvas(&view);
}

bool QVMiniViewerRenderer::doubleClickAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) {
    setCanvas(&view);
    // Only point handles answer a double click; crop and rotation are not asked.
    return basePointSet().doubleClickAtPoint(point, contentRect, &view);
}

bool QVMiniViewerRenderer::optClickHandleAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                 const QVRect& contentRect) {
    setCanvas(&view);
    if (basePointSet().optClickAtPoint(point, contentRect, &view)) return true;
    if (cropShown() &&
        cropEditor_.hitPartAtPoint(point, contentRect, QVRectFromCropModel(valuesForLabel(cropLabel()))) != 0) {
        // A hidden crop can be hit only while it is revealed, because cropShown is tested first,
        // and clicking it then brings it back.
        toggleHandleVisibility(cropLabel());
        view.setHandlesNeedDisplay();
        return true;
    }
    return baseRotationSet().optClickAtPoint(point, contentRect, &view);
}

QVMiniViewerHandleScene QVMiniViewerRenderer::handleScene(QVMiniViewerCanvas& view, const QVRect& contentRect) {
    QVMiniViewerHandleScene scene;
    scene.contentRect = contentRect;
    if (contentRect.isEmpty()) return scene;
    // Set before the test for hidden handles, so tour targets remain visible when the handles do
    // not. An empty content rect has already returned, as nothing could be placed in it.
    scene.guideTargets = guideTargets_;
    if (handlesHidden_) return scene;
    setCanvas(&view);
    scene.gridSpacing = gridSpacing(view, contentRect);
    scene.motionPaths = extraMotionPaths(view, contentRect);
    scene.boxes = boxes(view, contentRect);
    scene.rings = extraRings(view, contentRect);
    scene.rotations = rotationOSCs(view, contentRect);
    scene.glyphs = extraPointHandleGlyphs(view, contentRect);
    scene.anchorMarks = anchorMarks(view, contentRect);
    scene.snapGuide = snapGuide(view);
    // An empty toolbar rect leaves the field unset, and box readouts may then use the whole view.
    if (const QVRect toolbar = toolbarViewRect(view); !toolbar.isEmpty()) scene.toolbarRect = toolbar;
    return scene;
}

}  // namespace vantrel
