/*
 * Keeps the on-screen toolbar in step with the UI state and the selection, and turns its presses
 * and Control-letter keys into state changes or path operations. Presses write the UI state, and
 * syncToolbar reads it back to set the buttons and the position. A path operation edits a copy of
 * the stored layers and is written only if it reports a result. Hovering over an outline or
 * boolean button draws a preview of its outcome, with the rendered picture kept until its
 * signature changes.
 */
#include "Skorra/Plugin/Tools/SkorraOSC.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Skorra/Plugin/Core/SkorraCenterline.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathOperations.hpp"
#include "Skorra/Plugin/Tools/SkorraOSCState.hpp"
#include "Skorra/Plugin/Tools/SkorraOverlayBitmap.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"

namespace vantrel {
namespace {

using simd::float2;
using SkorraOSCState::boolValue;
using SkorraOSCState::hasModifier;
using SkorraOSCState::intValue;

}  // namespace

// ---- Toolbar --------------------------------------------------------------------------------

void SkorraOSC::syncToolbar(double width, double height) {
    // The current layers, a held preview included, and the selection decide which groups of path
    // operation buttons are shown.
    const SkorraPathOpFlags flags = SkorraPathOpFlagsForSelection(penAllLayers(), penSelectedLayerIDs());
    const bool booleans = flags.booleans;
    const bool outline = flags.outline;
    const bool centerline = flags.centerline;
    if (booleans != toolbarShowsBooleans_ || outline != toolbarShowsOutline_ || centerline != toolbarShowsCenterline_) {
        // Rebuilding replaces the whole toolbar object, so the hovered tag is carried across;
        // otherwise the highlight and the hover preview would be lost. It is rebuilt only when a
        // group appears or disappears.
        const std::int32_t hovered = toolbar_.hoveredTag();
        toolbar_ = SkorraMakeToolbar(outline, booleans, centerline);
        toolbar_.setHoveredTag(hovered);
        toolbarShowsBooleans_ = booleans;
        toolbarShowsOutline_ = outline;
        toolbarShowsCenterline_ = centerline;
    }
    toolbarWidth_ = width;
    toolbarHeight_ = height;
    const nlohmann::json state = uiState();
    // Must follow the rebuild, as a new toolbar has not been given this state. The fallbacks have
    // to match those in toolbarPress, or the first press on a missing setting would not change
    // what the button shows.
    SkorraToolbarApplyState(&toolbar_, activeTool(), boolValue(state, "gridEnabled", false),
                            boolValue(state, "gridAdaptive", true), boolValue(state, "gridSnap", false),
                            intValue(state, "gridSpacing", 10));
    toolbar_.setUiScale(space().points(1));
    // While the grip is dragged, the stored position must not pull the toolbar back.
    if (toolbarDragging_) return;
    // The position is stored as fractions of the viewer size, so it survives resizing: 0.5 at a
    // width of 1920 puts the centre at 960. Anything other than two numbers gets the default
    // place.
    const auto position = state.find("toolbarPos");
    if (position != state.end() && position->is_array() && position->size() == 2 && (*position)[0].is_number() &&
        (*position)[1].is_number()) {
        toolbar_.setUsesAnchorCenter(true);
        toolbar_.setAnchorCenter({(*position)[0].get<double>() * width, (*position)[1].get<double>() * height});
    } else {
        // By default the toolbar sits centred near the top of the viewer.
        toolbar_.setUsesAnchorCenter(true);
        toolbar_.setAnchorCenter({width / 2, height - space().points(30)});
    }
}

void SkorraOSC::toolbarPress(std::int32_t tag, double x, double y) {
    using namespace SkorraToolTag;
    // Flips the value as boolValue reads it and stores 0 or 1. With a fallback of true, a missing
    // key counts as on, so the first press stores 0.
    auto toggle = [&](const char* key, bool fallback) {
        writeUIStateMerging([&](nlohmann::json& state) { state[key] = boolValue(state, key, fallback) ? 0 : 1; });
    };
    if (tag == grip) {
        // Records where the pointer and the toolbar's centre were when the drag began. The flag
        // also stops syncToolbar from placing the toolbar.
        const QVToolbar::Rect frame = toolbar_.toolbarFrame();
        toolbarDragging_ = true;
        toolbarPressMouse_ = {x, y};
        toolbarPressCenter_ = {frame.x + frame.width / 2, frame.y + frame.height / 2};
    } else if (tag >= select && tag <= ellipse) {
        // The range test relies on the tool tags being consecutive from select to ellipse; a tag
        // of another kind placed between them would be stored as a tool.
        writeUIStateMerging([&](nlohmann::json& state) { state["tool"] = tag; });
    } else if (tag == gridShow) {
        toggle("gridEnabled", false);
    } else if (tag == gridAdaptive) {
        toggle("gridAdaptive", true);
    } else if (tag == gridSnap) {
        toggle("gridSnap", false);
    } else if (tag == gridSpacing) {
        writeUIStateMerging([&](nlohmann::json& state) {
            state["gridSpacing"] = SkorraToolbarNextGridSpacing(intValue(state, "gridSpacing", 10));
        });
    } else {
        bool isOutline = false;
        bool isCenterline = false;
        std::int32_t booleanOp = 0;
        // A tag that is no path operation either is ignored.
        if (!SkorraToolbarTagToPathOp(tag, isOutline, booleanOp, isCenterline)) return;
        float referenceWidth = 0;
        float referenceHeight = 0;
        outlineReferenceSize(referenceWidth, referenceHeight);
        const auto aspect = static_cast<float>(penCanvasAspect());
        const double fraction = fraction_;
        // The lambda captures locals by reference, which works because runPathOp calls it before
        // returning. The two flags are tested first; booleanOp is used only when neither is set.
        runPathOp([&](std::vector<QVBezierPath>& layers, const std::set<std::string>& ids) {
            if (isOutline) return SkorraApplyOutlineOp(layers, ids, referenceWidth, referenceHeight);
            if (isCenterline) return SkorraApplyCenterlineOp(layers, ids, referenceWidth, referenceHeight);
            return SkorraApplyBooleanOp(layers, ids, booleanOp, aspect, fraction);
        });
    }
}

// Returns true only if the key chose a tool, so other keys can be handled elsewhere. Code 16 with
// Control becomes 112, the letter p, while codes from 32 up are looked up unchanged.
bool SkorraOSC::handleToolbarKey(std::uint32_t key, FxModifierKeys modifiers) {
    if (!hasModifier(modifiers, FxModifierKeys::control)) return false;
    // Control turns a letter into its control character; adding 96 gives the letter back.
    const std::uint32_t letter = key < 32 ? key + 96 : key;
    const std::int32_t tag = SkorraToolbarToolTagForLetter(static_cast<char32_t>(letter));
    if (tag == 0) return false;
    writeUIStateMerging([&](nlohmann::json& state) { state["tool"] = tag; });
    return true;
}

// ---- Path operations ------------------------------------------------------------------------

void SkorraOSC::outlineReferenceSize(float& width, float& height) const {
    // Without a known output size, a height of 1080 stands in and the width follows the canvas
    // aspect: 16:9 gives 1920.
    if (const auto size = SkorraOutputSize()) {
        width = size->width;
        height = size->height;
        return;
    }
    height = 1080;
    width = static_cast<float>(1080 * penCanvasAspect());
}

// Works on the stored layers, not on a held preview. The operation edits the copy in place and
// returns the IDs to select afterwards; if it returns nullopt, nothing is written and its edits
// are dropped with the copy.
void SkorraOSC::runPathOp(const std::function<std::optional<std::vector<std::string>>(
                              std::vector<QVBezierPath>&, const std::set<std::string>&)>& op) {
    std::vector<QVBezierPath> layers = storedLayers();
    const auto ids = penSelectedLayerIDs();
    const auto selection = op(layers, std::set<std::string>(ids.begin(), ids.end()));
    if (selection) writeLayers(layers, *selection);
}

bool SkorraOSC::deleteSelectedLayers() {
    const auto ids = penSelectedLayerIDs();
    if (ids.empty()) return false;
    std::vector<QVBezierPath> layers = storedLayers();
    const std::size_t before = layers.size();
    SkorraDeleteLayersByID(layers, std::set<std::string>(ids.begin(), ids.end()));
    // An unchanged count means no selected ID matched a stored layer, so there is nothing to
    // write.
    if (layers.size() == before) return false;
    // An empty list is passed as the new selection, since the layers that were selected are gone.
    writeLayers(layers, std::vector<std::string>{});
    return true;
}

void SkorraOSC::drawPathOpHoverPreview(FxOSCDrawing& destination) {
    bool isOutline = false;
    bool isCenterline = false;
    std::int32_t booleanOp = 0;
    const std::int32_t hovered = toolbar_.hoveredTag();
    // The order matters: the tag lookup fills isCenterline before it is tested. Centerline
    // operations get no preview.
    const bool previewable = activeTool() == SkorraToolTag::select &&
                             SkorraToolbarTagToPathOp(hovered, isOutline, booleanOp, isCenterline) && !isCenterline;
    std::optional<SkorraPathOpPreviewResult> preview;
    float referenceWidth = 0;
    float referenceHeight = 0;
    if (previewable) {
        outlineReferenceSize(referenceWidth, referenceHeight);
        const auto ids = penSelectedLayerIDs();
        preview = SkorraPathOpPreview(storedLayers(), std::set<std::string>(ids.begin(), ids.end()), isOutline,
                                      booleanOp, referenceWidth, referenceHeight, fraction_);
    }
    if (!preview) {
        // Dropping the picture with its signature means the next hover renders afresh.
        pathOpPreviewSignature_.clear();
        pathOpPreviewImage_.reset();
        return;
    }
    const auto width = static_cast<std::int64_t>(destination.width());
    const auto height = static_cast<std::int64_t>(destination.height());
    const QVOSCSpace s = space();
    // The canvas positions of two opposite corners stand for the current pan and zoom, so moving
    // or scaling the view changes the signature.
    const FxOSCPoint low = s.canvasFromObject({0, 0});
    const FxOSCPoint high = s.canvasFromObject({1, 1});
    std::string ids;
    for (const std::string& id : penSelectedLayerIDs()) ids += (ids.empty() ? "" : ",") + id;
    char numbers[160];
    // Rounding lets tiny changes reuse the picture: fractions 0.50001 and 0.50003 both print as
    // 0.5000.
    std::snprintf(numbers, sizeof numbers, "|%.4f|%ldx%ld|%.1f,%.1f,%.1f,%.1f", fraction_, static_cast<long>(width),
                  static_cast<long>(height), low.x, low.y, high.x, high.y);
    const std::string signature = std::to_string(hovered) + "|" + ids + numbers;
    if (!pathOpPreviewImage_ || signature != pathOpPreviewSignature_) {
        // The picture's rows run top down, the canvas counts y up.
        const SkorraOverlayMapper mapper = [&](float2 object) {
            const FxOSCPoint canvas = s.canvasFromObject({object.x, 1.0 - object.y});
            // At a height of 1080, a canvas y of 1000 lands on row 80.
            return std::array<double, 2>{canvas.x, static_cast<double>(height) - canvas.y};
        };
        pathOpPreviewImage_ = SkorraRenderPathOpFillBitmap(preview->sources, preview->results, storedLayers(), width,
                                                           height, mapper, fraction_,
                                                           static_cast<float>(penCanvasAspect()), referenceWidth);
        pathOpPreviewSignature_ = signature;
    }
    if (pathOpPreviewImage_) {
        destination.drawImage(pathOpPreviewImage_->premultipliedRGBA, pathOpPreviewImage_->width,
                              pathOpPreviewImage_->height);
    }
}

}  // namespace vantrel
