// The view module's entry point: the shader plug-in's inspector for parameter 200.
#include <QWidget>

#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Inspector/LumethCustomUI.hpp"
#include "Platform/FxPlug/FxCustomView.hpp"
#include "Platform/FxPlug/FxPlugIn.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

VANTREL_FXPLUG_VIEW_ENTRY(std::uint32_t abiVersion, vantrel::FxCustomViewRegistrar* registrar) {
    if (abiVersion != vantrel::kFxPlugABIVersion || registrar == nullptr) return false;
    vantrel::FxCustomViewDescription views;
    views.principalClassName = vantrel::kLumethPrincipalClassName;
    views.createViewForParameterID = [](const vantrel::FxCustomViewRequest& request) -> vantrel::FxViewHandle {
        if (request.instance == nullptr) return nullptr;
        // The host hands back an instance that the render module of this plug-in made for this class.
        auto& plugin = static_cast<vantrel::LumethPlugin&>(*request.instance);
        return vantrel::LumethCustomUI::createViewForParameterID(plugin, request.parameterID);
    };
    views.viewSizeForParameterID = [](vantrel::FxParameterID parameterID) {
        return parameterID == vantrel::LumethParameterID::inspectorUI
                   ? vantrel::FxViewSize{vantrel::QVTimelineInspectorView::kWidth, 560}
                   : vantrel::FxViewSize{};
    };
    registrar->registerCustomViews(std::move(views));
    return true;
}
