#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Core/LumethPreviewPlayhead.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethExprMiniSet.hpp"
#include "Lumeth/Plugin/Render/QVGLSLUniforms.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"

namespace vantrel {

// The shader that shows its input unchanged: what an entry without code, or a chain with no
// enabled entry, previews.
inline constexpr const char* kLumethPassthroughSource =
    "void mainImage(out vec4 O, in vec2 fc){ O = texture(iChannel0, fc / iResolution.xy); }";

// What one preview frame hands every pass of an entry besides its size: shader time, grain,
// progress, native motion blur and the transition mode.
struct LumethMiniFrameValues {
    float time = 0;
    float speed = 1;
    float grain = 0;
    float grainSize = 2;
    float progress = 0;
    float shutter = 0;
    float samples = 0;
    std::int32_t transitionMode = 0;
};

// The uniform block of the Image pass (`iteration` < 0) or of buffer iteration `iteration` of
// `iterations`: resolution, time (a buffer iteration steps back one 60 Hz frame per iteration still
// to come), 1/60 s per frame, iFrame (the iteration of a replay, else time x 60), the sRGB flag (always set for
// buffers), grain, progress and motion blur. Channel resolutions are channel 0 at the pass size and
// 256 x 256 for the others until a bound texture replaces them.
QVGLSLUniforms LumethMiniViewerUniforms(const LumethMiniFrameValues& values, float width, float height,
                                        bool encodeSRGB, std::int32_t iteration = -1, std::int32_t iterations = 1);

// The inspector's preview of the shader rack: runs the chain of entries the preview shows on the
// frame the render published, and offers the shader's handles (position points, rotation gizmos and
// expression handles) over it. The shader inspector keeps its properties current. Main thread, or
// a thumbnail job or the previews' render thread that owns the renderer (a render copy).
//
// Preview textures hold their top row first; the passes run with the host's bottom-left origin, so
// the inputs are turned over when they are read and the result when it is written.
class LumethMiniViewerRenderer : public QVMiniViewerRenderer, public LumethPreviewPlayhead {
public:
    static constexpr std::int32_t kFeedbackIterations = 48;

    LumethMiniViewerRenderer();
    ~LumethMiniViewerRenderer() override;

    // --- properties the inspector keeps current -------------------------------------------
    bool selectionMatteActive = false;
    float motionBlurShutterFraction = 0;  // of a frame; 0 while preview motion blur is off
    std::int32_t motionBlurSamples = 0;   // stored only; the shader's count comes from the base
    std::vector<QVLane> laneTemplates;
    std::string rackEntryID;              // the entry whose controls the inspector shows
    double audioTimelineTimeSec = 0;
    std::int64_t rackPreviewMode = 0;     // 0 whole chain, 1 up to the preview entry, 2 that entry alone
    std::string rackPreviewEntryID;
    // The longest a preview frame spends replaying the frames a feedback shader needs; past it the
    // replay stops where it is (logged), so a shader that runs long cannot stall the inspector.
    std::chrono::milliseconds feedbackBudget{250};

    double playheadFraction() const override { return playheadFraction_; }
    void setPlayheadFraction(double fraction) override { playheadFraction_ = fraction; }

    // How long the last preview frame's feedback replay took and how many iterations it ran.
    std::chrono::nanoseconds lastFeedbackDuration() const { return lastFeedbackDuration_; }
    std::int32_t lastFeedbackIterations() const { return lastFeedbackIterations_; }

    // --- what the preview shows ---------------------------------------------------------------
    // The edit fraction during live playback, else the playhead.
    double previewFraction() const;
    // The entries the preview renders, in chain order.
    std::vector<std::string> previewChainEntryIDs() const;
    // The inspector's entry, "0" when none.
    std::string oscEntryID() const;
    std::string customShaderSourceForEntry(std::string_view entryID) const;
    std::string customShaderSource() const { return customShaderSourceForEntry(oscEntryID()); }
    std::map<std::string, std::string> customSectionsForEntry(std::string_view entryID) const;
    // The frame values of one entry's passes, from its shader's Image section.
    LumethMiniFrameValues frameValuesForImageSource(std::string_view imageSource) const;
    // The entry's uniform pool for its shader's model, as the passes bind it (pool count returned).
    std::int32_t fillPool(std::string_view imageSource, std::string_view entryID, float targetWidth,
                          float targetHeight, LumethPoolEntry* pool) const;

    // --- kit hooks ----------------------------------------------------------------------------
    std::string pointLabel() const override { return {}; }
    std::string cropLabel() const override { return {}; }
    bool prefersDisplayResolutionProcessing() const override { return true; }
    int pointHandleStyle() const override { return 1; }
    std::optional<QVLane> templateLaneForLabel(const std::string& label) const override;
    std::vector<double> defaultValuesForLabel(const std::string& label) const override;

    bool encodeEffectFromSource(const std::shared_ptr<GPUTexture>& source,
                                const std::shared_ptr<GPUTexture>& destination,
                                GPUCommandBuffer& commandBuffer) override;
    // A renderer of the same frames for the view's render thread: a user's shader can take seconds
    // to draw its first frame.
    std::unique_ptr<QVMiniViewerRenderer> makeRenderCopy() const override;
    // Native and off motion-blur shaders are previewed without the kit's accumulated blur.
    bool processSourceTexture(QVMiniViewerCanvas& view, const std::shared_ptr<GPUTexture>& source,
                              const std::shared_ptr<GPUTexture>& destination,
                              GPUCommandBuffer& commandBuffer) override;

    // --- handles ------------------------------------------------------------------------------
    QVPointOSCSet& pointSet() { return pointSet_; }
    QVRotationOSCSet& rotSet() { return rotSet_; }
    LumethExprMiniSet& exprSet() { return exprSet_; }
    // A lane key scoped to the inspector's entry; scoped or empty keys stay as they are.
    std::string oscScopedKey(std::string_view key) const;

    std::vector<QVMiniPointGlyph> extraPointHandleGlyphs(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    std::vector<QVMiniRing> extraRings(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    std::vector<QVMiniBox> boxes(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    std::vector<QVMiniRotation> rotationOSCs(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    std::vector<QVMiniMotionPath> extraMotionPaths(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    QVMiniSnapGuide snapGuide(QVMiniViewerCanvas& view) override;
    bool handleHitAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;
    std::optional<FxCursor> cursorAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                          const QVRect& contentRect) override;
    bool beginHandleDragAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;
    bool dragHandleToPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                           std::uint64_t modifierFlags) override;
    void endHandleDrag(QVMiniViewerCanvas& view) override;
    bool doubleClickAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;
    bool optClickHandleAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;

private:
    struct ChainInputs;
    bool encodeRackEntry(const std::string& entryID, const std::map<std::string, std::string>& sections,
                         const std::shared_ptr<GPUTexture>& chainInput, ChainInputs& inputs,
                         const std::shared_ptr<GPUTexture>& target, bool encodeSRGB);
    std::shared_ptr<GPUTexture> chainTextureAtIndex(std::size_t index, GPUDevice& device, std::uint32_t width,
                                                    std::uint32_t height);
    std::shared_ptr<GPUTexture> renderTargetForDestination(const GPUTexture& destination, GPUDevice& device);
    std::vector<std::shared_ptr<GPUTexture>> neighborTextures(std::string_view source, bool technicalTransform,
                                                              ChainInputs& inputs);
    // Keeps the three handle sets in step with the inspector's entry and its source.
    QVPointOSCSet& syncedPointSet();
    QVRotationOSCSet& syncedRotSet();
    LumethExprMiniSet& syncedExprSet();

    double playheadFraction_ = 0;
    std::shared_ptr<GPUCommandQueue> queue_;
    std::unique_ptr<GPUCommandBuffer> work_;  // the preview's own GPU work, committed and waited per frame
    std::vector<std::shared_ptr<GPUTexture>> chainTextures_;
    std::shared_ptr<GPUTexture> renderTarget_;
    std::chrono::nanoseconds lastFeedbackDuration_{0};
    std::int32_t lastFeedbackIterations_ = 0;
    std::string neighborBindSignature_;
    struct NeighborConversion {
        bool technicalTransform = false;
        std::shared_ptr<GPUTexture> raw;
        std::uint64_t generation = 0;
        std::shared_ptr<GPUTexture> converted;
    };
    std::vector<NeighborConversion> neighborConversions_;

    std::string pointSyncedSource_, rotSyncedSource_;
    QVPointOSCSet pointSet_;
    QVRotationOSCSet rotSet_;
    LumethExprMiniSet exprSet_;
};

}  // namespace vantrel
