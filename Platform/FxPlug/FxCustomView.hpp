#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Platform/FxPlug/FxParameter.hpp"

namespace vantrel {

class FxTileableEffect;

// Custom inspector views. A plug-in's render module links no toolkit, so its views live in a
// second module, the view module, that only a host with a window system loads. The view module
// exports one C function (kFxPlugViewEntrySymbol) and registers, per principal class, a factory
// that makes the view of a custom parameter (the kit's inspector is parameter 200).
//
// The view is a toolkit widget; here it travels as an opaque handle (FxViewHandle) so this layer
// stays free of the toolkit. In this system the toolkit is Qt 6 Widgets and the handle is a
// QWidget*, unparented: the host takes ownership and parents it into its inspector.
//
// The host calls the factory on the main thread, once per instance and parameter.

using FxViewHandle = void*;

// Everything a view needs from the host: the instance it edits (made by the render module of the
// same plug-in) and that instance's API manager, which outlives the view.
struct FxCustomViewRequest {
    FxTileableEffect* instance = nullptr;
    FxAPIManager* apiManager = nullptr;
    FxParameterID parameterID = 0;
};

struct FxViewSize {
    double width = 0, height = 0;  // device-independent points
};

struct FxCustomViewDescription {
    std::string principalClassName;  // the class of the render module whose instances it serves
    // The view of the parameter, or nullptr when the parameter has no custom view.
    std::function<FxViewHandle(const FxCustomViewRequest& request)> createViewForParameterID;
    // The size the host gives the view in its inspector, by parameter.
    std::function<FxViewSize(FxParameterID parameterID)> viewSizeForParameterID;
};

class FxCustomViewRegistrar {
public:
    virtual ~FxCustomViewRegistrar() = default;
    virtual void registerCustomViews(FxCustomViewDescription description) = 0;
};

//   extern "C" bool VantrelFxPlugViewMain(std::uint32_t abiVersion, vantrel::FxCustomViewRegistrar* registrar);
// Registers the views of the module's classes and answers true, or false when it cannot serve the
// host's ABI version (kFxPlugABIVersion).
constexpr const char* kFxPlugViewEntrySymbol = "VantrelFxPlugViewMain";
using FxPlugViewEntryFunction = bool (*)(std::uint32_t abiVersion, FxCustomViewRegistrar* registrar);

}  // namespace vantrel

#define VANTREL_FXPLUG_VIEW_ENTRY extern "C" __attribute__((visibility("default"))) bool VantrelFxPlugViewMain
