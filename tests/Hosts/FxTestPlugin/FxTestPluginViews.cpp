// The test plug-in's view module: its inspector view is a labelled panel of a fixed size.
#include <QLabel>

#include "Platform/FxPlug/FxCustomView.hpp"
#include "Platform/FxPlug/FxPlugIn.hpp"

// Offers one inspector view for the class VantrelFxTestPlugin: after checking the ABI version and
// the registrar, the entry hands over two callbacks, one that builds the label for parameter 200
// and one that gives its size.
VANTREL_FXPLUG_VIEW_ENTRY(std::uint32_t abiVersion, vantrel::FxCustomViewRegistrar* registrar) {
    if (abiVersion != vantrel::kFxPlugABIVersion || !registrar) return false;
    vantrel::FxCustomViewDescription views;
    views.principalClassName = "VantrelFxTestPlugin";
    views.createViewForParameterID = [](const vantrel::FxCustomViewRequest& request) -> vantrel::FxViewHandle {
        if (request.parameterID != 200 || !request.instance || !request.apiManager) return nullptr;
        auto* view = new QLabel("Test inspector");
        view->setObjectName("TestInspectorView");
        view->setAlignment(Qt::AlignCenter);
        return view;
    };
    // The ID is ignored, so even a parameter that gets no view is answered with 280 by 140.
    views.viewSizeForParameterID = [](vantrel::FxParameterID) { return vantrel::FxViewSize{280, 140}; };
    registrar->registerCustomViews(std::move(views));
    return true;
}
