#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Platform/FxPlug/FxImageTile.hpp"
#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel {

// An error a plug-in hands back to the host.
struct FxError {
    std::string domain = "FxPlugErrorDomain";
    std::int32_t code = 0;
    std::string description;
};

// Codes of the FxPlug error domain that plug-ins use.
namespace FxErrorCode {
constexpr std::int32_t invalidParameter = 1;
constexpr std::int32_t unsupportedPixelFormat = 4;
constexpr std::int32_t missingSurface = 5;  // no source or destination surface
constexpr std::int32_t renderFailed = 6;
}  // namespace FxErrorCode

enum class FxQuality : std::int32_t { low = 0, medium = 1, high = 2 };

// The properties dictionary keys a plug-in may report.
namespace FxPropertyKey {
constexpr const char* mayRemapTime = "MayRemapTime";
constexpr const char* pixelTransformSupport = "PixelTransformSupport";
constexpr const char* variesWhenParamsAreStatic = "VariesWhenParamsAreStatic";
}  // namespace FxPropertyKey
// The value of "PixelTransformSupport" for plug-ins that handle any pixel transform.
constexpr std::int32_t kFxPixelTransformFull = 3;

// The class of a custom parameter value kept as plain text.
inline constexpr const char* kFxCustomTextClassName = "FxCustomText";

// One effect instance, as the host drives it. The host creates it with the instance's API manager,
// asks for properties and parameters once, then for each frame asks for the plug-in state, the
// inputs and the render, on its render threads (several at once for different frames). Every
// hook answers false, with `error` set when given, to report a failure.
class FxTileableEffect {
public:
    virtual ~FxTileableEffect() = default;

    virtual bool properties(nlohmann::json& properties, FxError* error) = 0;
    // Declares the parameters through apiManager.parameterCreationAPI().
    virtual bool addParameters(FxError* error) = 0;
    virtual bool parameterChanged(FxParameterID, FxTime, FxError*) { return true; }
    // Everything the render at `renderTime` needs, as bytes; the render reads nothing else.
    virtual bool pluginState(std::vector<std::uint8_t>& state, FxTime renderTime, FxQuality quality,
                             FxError* error) = 0;
    // The images the render needs besides the clip at the render time. The default asks for the
    // clip at the render time.
    virtual bool scheduleInputs(std::vector<FxImageTileRequest>& requests, const std::vector<std::uint8_t>& state,
                                FxTime renderTime, FxError* error);
    // The part of source image `sourceIndex` that the destination tile needs; the default is the
    // source's whole image.
    virtual bool sourceTileRect(FxRect& sourceTileRect, std::size_t sourceIndex, const std::vector<FxImageTile>& sources,
                                const FxRect& destinationTileRect, const FxImageTile& destination,
                                const std::vector<std::uint8_t>& state, FxTime renderTime, FxError* error);
    // Renders the destination tile from the sources. Element 0 of `sources` is the clip at the
    // render time; the rest are the scheduled inputs the host could deliver.
    virtual bool renderDestinationImage(FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                        const std::vector<std::uint8_t>& state, FxTime renderTime, FxError* error) = 0;
    // The on-screen controls of this instance, or nullptr.
    virtual std::unique_ptr<FxOnScreenControl> makeOnScreenControl() { return nullptr; }
    // The value classes, by name, that the host may decode a custom parameter's stored value into.
    // The default is the host's plain text class.
    virtual std::set<std::string> classesForCustomParameterID(FxParameterID) const {
        return {kFxCustomTextClassName};
    }
};

// What a plug-in library registers: its principal class and how to make instances of it.
struct FxPlugInDescription {
    std::string principalClassName;  // also the name hosts and project files use for it
    std::string displayName;
    std::string uuid;
    std::function<std::unique_ptr<FxTileableEffect>(FxAPIManager& apiManager)> makeInstance;
};

// The host's main thread as a plug-in library reaches it: the host runs `pump` there once `delay`
// has passed; any thread may ask. A plain function, so that nothing of the library's code stays in
// the host's queue once the library is closed.
using FxMainThreadPump = void (*)();
using FxMainThreadScheduler = std::function<void(std::chrono::milliseconds delay, FxMainThreadPump pump)>;

class FxPrincipalRegistrar {
public:
    virtual ~FxPrincipalRegistrar() = default;
    virtual void registerPrincipalClass(FxPlugInDescription description) = 0;
    // How the library's main-queue work reaches the host's main thread; empty when the host does
    // not offer it.
    virtual FxMainThreadScheduler mainThreadScheduler() const { return {}; }
};

// A library carries its own copy of the platform layer, so its main queue is not the one its host's
// event loop drains. Called from the entry point: from then on every item submitted to the
// library's main queue has the host drain that queue on its main thread, delayed items when due.
// Does nothing when the host offers no scheduler.
void FxPlugInJoinHostMainThread(const FxPrincipalRegistrar& registrar);

// A plug-in is a shared library that exports one C function with this name and signature:
//   extern "C" bool VantrelFxPlugMain(std::uint32_t abiVersion, vantrel::FxPrincipalRegistrar* registrar);
// It registers its principal class (or classes) and answers true, or answers false when it cannot
// serve the host's ABI version. Nothing else runs when the library is loaded.
constexpr std::uint32_t kFxPlugABIVersion = 1;
constexpr const char* kFxPlugEntrySymbol = "VantrelFxPlugMain";
using FxPlugEntryFunction = bool (*)(std::uint32_t abiVersion, FxPrincipalRegistrar* registrar);

}  // namespace vantrel

// Marks the entry point of a plug-in library; plug-ins build with hidden symbols otherwise.
#define VANTREL_FXPLUG_ENTRY extern "C" __attribute__((visibility("default"))) bool VantrelFxPlugMain
