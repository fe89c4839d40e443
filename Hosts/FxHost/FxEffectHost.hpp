#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Hosts/FxHost/FxFrameSource.hpp"
#include "Hosts/FxHost/FxPlugInLibrary.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {

enum class FxReadBack { read, skip };

// One applied effect in a host without a viewer: it makes an instance of a plug-in's principal
// class, keeps its parameters (FxInMemoryHost), and renders frames on the GPU: it asks the
// instance for its state and inputs, uploads the clip frames and image wells the instance asks
// for, calls the render and reads the result back.
//
// 8-bit surfaces use RGBA 8-bit textures (gamma-encoded); float surfaces RGBA 16-bit float
// (linear), converted from and to 8-bit sRGB at upload and read-back. Textures hold the picture
// bottom row first, as tiles do; pictures in and out are top row first. One thread at a time.
class FxEffectHost {
public:
    struct Settings {
        std::uint32_t width = 1920;
        std::uint32_t height = 1080;
        FxSurfacePixelFormat surface = FxSurfacePixelFormat::bgra8;
        double frameRate = 30;
        double durationSeconds = 10;  // the effect's length on the time line
    };

    // Throws FxHostError (noSuchPlugIn, render when the instance refuses its properties or
    // parameters) and GPUError.
    FxEffectHost(std::shared_ptr<FxPlugInLibrary> library, const std::string& principalClassName, Settings settings,
                 std::shared_ptr<GPUDevice> device = nullptr);
    ~FxEffectHost();
    FxEffectHost(const FxEffectHost&) = delete;
    FxEffectHost& operator=(const FxEffectHost&) = delete;

    FxInMemoryHost& parameters() { return *host_; }
    // The effect instance, for a host that also drives its controls and views.
    FxTileableEffect& instance() { return *instance_; }
    const nlohmann::json& properties() const { return properties_; }
    const Settings& settings() const { return settings_; }

    // Sets a parameter, found by its name or its number, from a JSON value: a number, a bool, a
    // string (also a menu entry's name), or an array of components for colours and points. With
    // a time it becomes a keyframe. Throws FxHostError parameter.
    void setParameter(const std::string& nameOrID, const nlohmann::json& value, std::optional<FxTime> time = {});
    // The same from command-line text: strings and custom parameters take it as written; other
    // kinds read it as JSON, or as comma-separated numbers.
    void setParameterFromText(const std::string& nameOrID, const std::string& text, std::optional<FxTime> time = {});
    // What an image well shows; nullptr empties it.
    void setImageWell(FxParameterID parameterID, std::shared_ptr<FxFrameSource> source);

    // Renders the frame at `time` from the clip. With read-back the result is returned, else an
    // empty image (the frame stays on the GPU, in renderedTexture()). Throws FxHostError render
    // with the plug-in's error description, or input when the clip has no frame there.
    FxHostImage renderFrame(FxTime time, FxFrameSource& clip, FxReadBack readBack = FxReadBack::read);
    // What the render of the frame at `time` receives, without rendering: the instance's state and
    // the source tiles for the inputs it scheduled. The clip at the render time comes first, then
    // every other requested clip frame and every requested well that shows something, each tile
    // carrying the media time it shows. The tiles' textures are reused by the next frame. Throws as
    // renderFrame.
    struct FrameInputs {
        std::vector<std::uint8_t> state;
        std::vector<FxImageTile> sources;
    };
    FrameInputs prepareFrame(FxTime time, FxFrameSource& clip);
    std::shared_ptr<GPUTexture> renderedTexture() const { return destination_; }
    // Wall time of the effect's own render call in the last renderFrame: no state request, upload
    // or read-back. For benchmarks.
    double lastRenderSeconds() const { return lastRenderSeconds_; }
    // Wall time of all of the effect's own calls in the last renderFrame: its state, its input
    // schedule and its render, without the host's uploads or read-back. For benchmarks.
    double lastPluginSeconds() const { return lastStateSeconds_ + lastRenderSeconds_; }

private:
    // Copies `region` of the picture into the slot's texture, or all of it into a new texture when
    // the slot has none of the picture's size.
    void upload(const FxHostImage& image, const FxPictureRegion& region, std::shared_ptr<GPUTexture>& slot);
    FxHostImage readBack(const GPUTexture& texture);

    std::shared_ptr<FxPlugInLibrary> library_;
    std::shared_ptr<GPUDevice> device_;
    Settings settings_;
    std::unique_ptr<FxInMemoryHost> host_;
    std::unique_ptr<FxTileableEffect> instance_;
    nlohmann::json properties_;
    std::map<FxParameterID, std::shared_ptr<FxFrameSource>> wells_;
    // Textures reused between frames, one per input slot, each with the serial of the source
    // picture it holds (0 for none).
    struct InputSlot {
        std::shared_ptr<GPUTexture> texture;
        std::uint64_t serial = 0;
    };
    std::vector<InputSlot> inputs_;
    std::shared_ptr<GPUTexture> destination_;
    std::vector<std::uint8_t> staging_;
    double lastStateSeconds_ = 0;
    double lastRenderSeconds_ = 0;
};

}  // namespace vantrel
