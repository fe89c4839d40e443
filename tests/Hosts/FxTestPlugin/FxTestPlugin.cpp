// A minimal effect plug-in for the host's tests and benchmark: it fills the tile with a colour,
// inverts its source, or passes the source through, on the GPU. Its on-screen control is one
// point handle on the "Center" parameter: a drag moves it in one undoable action, and the R key
// puts it back in the middle.

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "Platform/FxPlug/FxPlugIn.hpp"
#include "Platform/GPU/GPUBuiltinShaders.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVPointOSC.hpp"

namespace {

using namespace vantrel;

// The IDs are part of what the tests rely on: they address the colour as "2" and read the label
// and the menu back by number.
constexpr FxParameterID kModeID = 1;
constexpr FxParameterID kColorID = 2;
constexpr FxParameterID kLabelID = 3;
constexpr FxParameterID kCenterID = 4;
// The values equal the positions of the entries in the Mode menu, so a menu index is cast straight
// to a mode. Reordering either one alone would select the wrong shader.
enum Mode : std::int32_t { fill = 0, invert = 1, passThrough = 2 };

// Carries the parameter values from pluginState to the render call as raw bytes. It must stay
// trivially copyable, with no pointers or strings, because it is moved with memcpy.
struct State {
    std::int32_t mode = invert;
    float color[4] = {1, 0, 0, 1};
};

// Returns a pipeline from a cache that lasts as long as the process. Device, pixel format and mode
// form the key, because a pipeline is built for one device, one attachment format and one shader.
// The lock is held during creation too, so two render threads cannot build the same pipeline
// twice.
std::shared_ptr<GPURenderPipelineState> pipelineFor(const std::shared_ptr<GPUDevice>& device, GPUPixelFormat format,
                                                    std::int32_t mode) {
    static std::mutex mutex;
    static std::map<std::tuple<std::uint64_t, GPUPixelFormat, std::int32_t>, std::shared_ptr<GPURenderPipelineState>>
        cache;
    std::lock_guard lock(mutex);
    // A missing key inserts an empty pointer, which the next lines fill. If creation yields
    // nothing the slot stays empty, and the next call tries again.
    auto& slot = cache[{device->registryID(), format, mode}];
    if (!slot) {
        GPURenderPipelineDescriptor descriptor;
        descriptor.label = "test plug-in";
        descriptor.vertex = gpuBuiltinShader(GPUBuiltinShader::fullScreenVertex);
        descriptor.fragment = gpuBuiltinShader(mode == fill     ? GPUBuiltinShader::solidColorFragment
                                               : mode == invert ? GPUBuiltinShader::invertFragment
                                                                : GPUBuiltinShader::texturePassthroughFragment);
        descriptor.colorFormats = {format};
        slot = device->makeRenderPipelineState(descriptor);
    }
    return slot;
}

class TestEffect final : public FxTileableEffect {
public:
    // Only a reference is kept, so the API manager must outlive the effect and the controls it
    // makes.
    explicit TestEffect(FxAPIManager& apiManager) : apiManager_(apiManager) {}

    bool properties(nlohmann::json& properties, FxError*) override {
        properties = {{FxPropertyKey::mayRemapTime, false},
                      {FxPropertyKey::pixelTransformSupport, kFxPixelTransformFull},
                      {FxPropertyKey::variesWhenParamsAreStatic, false}};
        return true;
    }

    bool addParameters(FxError* error) override {
        auto* creation = apiManager_.parameterCreationAPI();
        // The chain stops at the first refusal, and parameters added before it are not taken back.
        // The menu's default is the index of Invert, the same mode State starts with.
        const bool added = creation && creation->addPopupMenu("Mode", kModeID, invert, {"Fill", "Invert", "Pass Through"}, 0) &&
                           creation->addColorParameter("Fill Color", kColorID, FxColor{1, 0, 0, 1}, 0) &&
                           creation->addCustomParameter("Label", kLabelID, "", FxParameterFlags::notAnimatable) &&
                           creation->addPointParameter("Center", kCenterID, FxPoint{0.5, 0.5}, 0);
        if (!added && error) *error = FxError{"FxPlugErrorDomain", FxErrorCode::invalidParameter, "parameters refused"};
        return added;
    }

    // Samples the parameters at the render time and packs them, so the render call needs nothing
    // but the bytes. Without a retrieval API the defaults in State are packed, and a value that
    // cannot be read falls back to the same default.
    bool pluginState(std::vector<std::uint8_t>& bytes, FxTime renderTime, FxQuality, FxError*) override {
        State state;
        if (auto* retrieval = apiManager_.parameterRetrievalAPI()) {
            state.mode = static_cast<std::int32_t>(retrieval->intValue(kModeID, renderTime).value_or(invert));
            const FxColor color = retrieval->colorValue(kColorID, renderTime).value_or(FxColor{1, 0, 0, 1});
            const double channels[4] = {color.red, color.green, color.blue, color.alpha};
            for (int i = 0; i < 4; ++i) state.color[i] = static_cast<float>(channels[i]);
        }
        bytes.resize(sizeof state);
        std::memcpy(bytes.data(), &state, sizeof state);
        return true;
    }

    bool renderDestinationImage(FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                const std::vector<std::uint8_t>& bytes, FxTime, FxError* error) override {
        State state;
        // Bytes of any other size are ignored, which leaves the default mode and colour in place.
        if (bytes.size() == sizeof state) std::memcpy(&state, bytes.data(), sizeof state);
        const bool needsSource = state.mode != fill;
        // Fill draws without a source, so an empty source list is an error only for the other
        // modes. The list is tested for emptiness before its first element is touched.
        if (!destination.hasSurface() || (needsSource && (sources.empty() || !sources[0].hasSurface()))) {
            if (error) *error = FxError{"FxPlugErrorDomain", FxErrorCode::missingSurface, "No source/destination IOSurface"};
            return false;
        }
        // The device is the one the destination tile names, so the target, the pipeline and the
        // source texture all belong to the same GPU.
        auto device = GPUDevice::deviceWithRegistryID(destination.deviceRegistryID);
        if (!device) {
            if (error) *error = FxError{"FxPlugErrorDomain", FxErrorCode::renderFailed, "unknown device"};
            return false;
        }
        auto target = destination.metalTextureForDevice(*device);
        auto commands = device->makeCommandQueue()->commandBuffer();
        GPURenderPassDescriptor pass;
        // The old contents need not be loaded, because the draw covers the whole target.
        pass.colorAttachments[0] = {target, nullptr, GPULoadAction::dontCare, GPUStoreAction::store, {}};
        auto encoder = commands->renderCommandEncoder(pass);
        // The format is read from the real target, so the same code serves 8-bit and half-float
        // surfaces.
        encoder->setRenderPipelineState(pipelineFor(device, target->pixelFormat(), state.mode));
        if (state.mode == fill) {
            encoder->setFragmentBytes(state.color, sizeof state.color, 0);
        } else {
            encoder->setFragmentTexture(sources[0].metalTextureForDevice(*device), 0);
        }
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commands->commit();
        // Waiting here means the picture is finished when the call returns, and that the status
        // read next is final.
        commands->waitUntilCompleted();
        return commands->status() == GPUCommandBuffer::Status::completed;
    }

    // Defined after TestControl, which is not yet declared at this point.
    std::unique_ptr<FxOnScreenControl> makeOnScreenControl() override;

private:
    FxAPIManager& apiManager_;
};

// Part number 1 is the handle and 0 is empty space. A press on the handle opens an undo action and
// starts the drag, moves write the parameter, and the release ends both; the knob's dragging flag
// links the three calls.
class TestControl final : public FxOnScreenControl {
public:
    explicit TestControl(FxAPIManager& apiManager) : apiManager_(apiManager) {}

    FxDrawingCoordinates drawingCoordinates() const override { return FxDrawingCoordinates::canvas; }

    void drawOSC(FxOSCDrawing& destination, std::int32_t activePart, FxTime time) override {
        // The parameter is stored in object coordinates while drawing happens on the canvas, so
        // the point is converted with the current view first.
        const QVOSCSpace space = currentSpace();
        knob_.drawAtCanvasPosition(destination, space.canvasFromObject(center(time)), activePart == 1,
                                   knob_.isDragging(), space);
    }

    // Uses the same conversion as drawing, so the area that reacts to the mouse matches the handle
    // on screen.
    std::int32_t hitTestOSC(double x, double y, FxTime time) override {
        const QVOSCSpace space = currentSpace();
        return knob_.hitTest({x, y}, space.canvasFromObject(center(time)), space) ? 1 : 0;
    }

    void mouseDown(double x, double y, std::int32_t activePart, FxModifierKeys, bool& forceUpdate, FxTime time) override {
        if (activePart != 1) return;
        auto* actions = apiManager_.customParameterActionAPI();
        // The action is opened before the drag begins. If it is refused the knob is not dragging,
        // so later move and release calls return early and no action is ended that was not
        // started.
        if (!actions || !actions->startAction(this, std::string("Move Center"))) return;
        knob_.beginDrag({x, y}, center(time), currentSpace());
        if (auto* onScreen = apiManager_.onScreenControlAPI()) onScreen->setCursor(FxCursor::closedHand);
        forceUpdate = true;
    }

    void mouseDragged(double x, double y, std::int32_t, FxModifierKeys modifiers, bool& forceUpdate, FxTime time) override {
        if (!knob_.isDragging()) return;
        // The mouse position arrives in canvas coordinates; the result is written as the
        // parameter's own value, so dragTo needs the current space for the conversion.
        const FxOSCPoint point = knob_.dragTo({x, y}, modifiers, currentSpace());
        if (auto* setting = apiManager_.parameterSettingAPI()) setting->setPointValue(kCenterID, {point.x, point.y}, time);
        forceUpdate = true;
    }

    void mouseUp(double, double, std::int32_t, FxModifierKeys, bool& forceUpdate, FxTime) override {
        // A release without a drag is ignored, which keeps startAction and endAction in pairs.
        if (!knob_.isDragging()) return;
        knob_.endDrag();
        if (auto* actions = apiManager_.customParameterActionAPI()) actions->endAction(this);
        if (auto* onScreen = apiManager_.onScreenControlAPI()) onScreen->setCursor(FxCursor::arrow);
        forceUpdate = true;
    }

    bool keyDown(std::uint32_t key, FxModifierKeys, bool& forceUpdate, FxTime time) override {
        // Returning false reports that the key was not used here.
        if (key != 'r' && key != 'R') return false;
        // The change goes through the undo helper, so the reset can be undone like a drag. The
        // lambda uses the setting API it is handed and does nothing without one.
        QVPerformUndoable(&apiManager_, this, std::string("Reset Center"),
                          [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                              if (setting) setting->setPointValue(kCenterID, {0.5, 0.5}, time);
                          });
        forceUpdate = true;
        return true;
    }

private:
    // Built anew on each call, so a change of zoom or position between two events is taken into
    // account. Without the on-screen API a default space is used.
    QVOSCSpace currentSpace() const {
        auto* onScreen = apiManager_.onScreenControlAPI();
        return onScreen ? QVOSCSpace::fromAPI(*onScreen) : QVOSCSpace{};
    }
    // The fallback of (0.5, 0.5) equals the default given in addParameters, so the handle has a
    // valid place even when the value cannot be read.
    FxOSCPoint center(FxTime time) const {
        auto* retrieval = apiManager_.parameterRetrievalAPI();
        const FxPoint point = retrieval ? retrieval->pointValue(kCenterID, time).value_or(FxPoint{0.5, 0.5})
                                        : FxPoint{0.5, 0.5};
        return {point.x, point.y};
    }

    FxAPIManager& apiManager_;
    // Holds the drag state between mouse events, so one control object must receive the press, the
    // moves and the release.
    QVPointOSC knob_;
};

std::unique_ptr<FxOnScreenControl> TestEffect::makeOnScreenControl() {
    return std::make_unique<TestControl>(apiManager_);
}

}  // namespace

VANTREL_FXPLUG_ENTRY(std::uint32_t abiVersion, vantrel::FxPrincipalRegistrar* registrar) {
    // Checked before the registrar is used: with a different ABI version its layout could differ
    // from what this code was built for.
    if (abiVersion != vantrel::kFxPlugABIVersion || !registrar) return false;
    // The first string is the class name the host tests ask for, so the two must change together.
    registrar->registerPrincipalClass({"VantrelFxTestPlugin", "Test Fill and Invert", "0b7f4a52-3c1e-4f44-9d7e-5a1c2f0e9b11",
                                       [](vantrel::FxAPIManager& apiManager) -> std::unique_ptr<vantrel::FxTileableEffect> {
                                           return std::make_unique<TestEffect>(apiManager);
                                       }});
    vantrel::FxPlugInJoinHostMainThread(*registrar);
    return true;
}
