// The view module's entry point: the drawing plug-in's inspector for parameter 200.
#include <QWidget>

#include "Platform/FxPlug/FxCustomView.hpp"
#include "Platform/FxPlug/FxPlugIn.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "Skorra/Plugin/Inspector/SkorraCustomUI.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

VANTREL_FXPLUG_VIEW_ENTRY(std::uint32_t abiVersion, vantrel::FxCustomViewRegistrar* registrar) {
    if (abiVersion != vantrel::kFxPlugABIVersion || registrar == nullptr) return false;
    vantrel::FxCustomViewDescription views;
    views.principalClassName = vantrel::kSkorraPrincipalClassName;
    views.createViewForParameterID = [](const vantrel::FxCustomViewRequest& request) -> vantrel::FxViewHandle {
        if (request.instance == nullptr) return nullptr;
        // The host hands back an instance that the render module of this plug-in made for this class.
        auto& plugin = static_cast<vantrel::SkorraPlugin&>(*request.instance);
        return vantrel::SkorraCustomUI::createViewForParameterID(plugin, request.parameterID);
    };
    views.viewSizeForParameterID = [](vantrel::FxParameterID parameterID) {
        return parameterID == vantrel::SkorraParameterID::inspectorUI
                   ? vantrel::FxViewSize{vantrel::QVTimelineInspectorView::kWidth, 560}
                   : vantrel::FxViewSize{};
    };
    registrar->registerCustomViews(std::move(views));
    return true;
}
