// A minimal effect plug-in for the host's tests and benchmark: it fills the tile with a colour,
// inverts its source, or passes the source through, on the GPU.

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "Platform/FxPlug/FxPlugIn.hpp"
#include "Platform/GPU/GPUBuiltinShaders.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"

namespace {

using namespace vantrel;

constexpr FxParameterID kModeID = 1;
constexpr FxParameterID kColorID = 2;
constexpr FxParameterID kLabelID = 3;
enum Mode : std::int32_t { fill = 0, invert = 1, passThrough = 2 };

struct State {
    std::int32_t mode = invert;
    float color[4] = {1, 0, 0, 1};
};

std::shared_ptr<GPURenderPipelineState> pipelineFor(const std::shared_ptr<GPUDevice>& device, GPUPixelFormat format,
                                                    std::int32_t mode) {
    static std::mutex mutex;
    static std::map<std::tuple<std::uint64_t, GPUPixelFormat, std::int32_t>, std::shared_ptr<GPURenderPipelineState>>
        cache;
    std::lock_guard lock(mutex);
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
    explicit TestEffect(FxAPIManager& apiManager) : apiManager_(apiManager) {}

    bool properties(nlohmann::json& properties, FxError*) override {
        properties = {{FxPropertyKey::mayRemapTime, false},
                      {FxPropertyKey::pixelTransformSupport, kFxPixelTransformFull},
                      {FxPropertyKey::variesWhenParamsAreStatic, false}};
        return true;
    }

    bool addParameters(FxError* error) override {
        auto* creation = apiManager_.parameterCreationAPI();
        const bool added = creation && creation->addPopupMenu("Mode", kModeID, invert, {"Fill", "Invert", "Pass Through"}, 0) &&
                           creation->addColorParameter("Fill Color", kColorID, FxColor{1, 0, 0, 1}, 0) &&
                           creation->addCustomParameter("Label", kLabelID, "", FxParameterFlags::notAnimatable);
        if (!added && error) *error = FxError{"FxPlugErrorDomain", FxErrorCode::invalidParameter, "parameters refused"};
        return added;
    }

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
        if (bytes.size() == sizeof state) std::memcpy(&state, bytes.data(), sizeof state);
        const bool needsSource = state.mode != fill;
        if (!destination.hasSurface() || (needsSource && (sources.empty() || !sources[0].hasSurface()))) {
            if (error) *error = FxError{"FxPlugErrorDomain", FxErrorCode::missingSurface, "No source/destination IOSurface"};
            return false;
        }
        auto device = GPUDevice::deviceWithRegistryID(destination.deviceRegistryID);
        if (!device) {
            if (error) *error = FxError{"FxPlugErrorDomain", FxErrorCode::renderFailed, "unknown device"};
            return false;
        }
        auto target = destination.metalTextureForDevice(*device);
        auto commands = device->makeCommandQueue()->commandBuffer();
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0] = {target, nullptr, GPULoadAction::dontCare, GPUStoreAction::store, {}};
        auto encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipelineFor(device, target->pixelFormat(), state.mode));
        if (state.mode == fill) {
            encoder->setFragmentBytes(state.color, sizeof state.color, 0);
        } else {
            encoder->setFragmentTexture(sources[0].metalTextureForDevice(*device), 0);
        }
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
        return commands->status() == GPUCommandBuffer::Status::completed;
    }

private:
    FxAPIManager& apiManager_;
};

}  // namespace

VANTREL_FXPLUG_ENTRY(std::uint32_t abiVersion, vantrel::FxPrincipalRegistrar* registrar) {
    if (abiVersion != vantrel::kFxPlugABIVersion || !registrar) return false;
    registrar->registerPrincipalClass({"VantrelFxTestPlugin", "Test Fill and Invert", "0b7f4a52-3c1e-4f44-9d7e-5a1c2f0e9b11",
                                       [](vantrel::FxAPIManager& apiManager) -> std::unique_ptr<vantrel::FxTileableEffect> {
                                           return std::make_unique<TestEffect>(apiManager);
                                       }});
    return true;
}
