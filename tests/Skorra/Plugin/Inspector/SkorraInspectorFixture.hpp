#pragma once

// The drawing plug-in on a host in memory with its inspector: layers and a UI state stored as the
// host keeps them, the inspector the plug-in builds from them, and what it wrote back. The shared
// container is a folder of the test's own, so no other program's links reach the mini viewer.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QToolButton>

#include <algorithm>
#include <memory>

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "Skorra/Plugin/Inspector/SkorraCustomUI.hpp"
#include "Skorra/Plugin/Inspector/SkorraInspectorView.hpp"
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "tests/Skorra/Plugin/Tools/SkorraToolsFixture.hpp"
#include "tests/Support/PluginOnHost.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel::testing {

inline QVBezierPath layer(const std::string& id, bool image = false) {
    QVBezierPath made = strokedPath({{0.1f, 0.1f}, {0.4f, 0.4f}});
    made.layerID = id;
    made.name = id;
    made.isImage = image;
    return made;
}

// Set up before the plug-in, which may look into the container as it starts.
struct OwnGroupContainer {
    TemporaryFolder container;
    ScopedEnvironment group{"VANTREL_GROUP_CONTAINER", container.path().string()};
};

class SkorraInspectorFixture : private OwnGroupContainer, public PluginOnHost<SkorraPlugin> {
protected:
    ~SkorraInspectorFixture() override {  // before the plug-in goes
        host.setChangeObserver(nullptr);
        view.reset();
    }

    void store(std::vector<QVBezierPath> layers, const nlohmann::json& uiState) {
        ASSERT_TRUE(
            host.hostSetValue(SkorraParameterID::layers, FxParameterValue(SkorraParameterTextFromLayerPaths(layers))));
        ASSERT_TRUE(host.hostSetValue(SkorraParameterID::uiState, FxParameterValue(uiState.dump())));
    }
    nlohmann::json uiState() const {
        return nlohmann::json::parse(host.customStringValue(SkorraParameterID::uiState, FxTime::zero()).value_or("{}"));
    }
    std::vector<QVBezierPath> storedLayers() const {
        return SkorraLayerPathsFromParameterText(
            host.customStringValue(SkorraParameterID::layers, FxTime::zero()).value_or(""));
    }
    void open() {
        // A shown inspector stays itself: its first-run tour would stage the demo scene.
        UserDefaults::standard().set("SkorraIntroSeen", true);
        view.reset(static_cast<SkorraInspectorView*>(SkorraCustomUI::createViewForParameterID(*plugin, 200)));
        ASSERT_NE(view, nullptr);
    }
    // The host tells the plug-in of layer changes, as the viewer host does.
    void deliverLayerChanges() {
        host.setChangeObserver([this](const std::vector<FxParameterID>& changed) {
            for (FxParameterID id : changed) {
                if (id == SkorraParameterID::layers)
                    plugin->parameterChanged(id, FxTime::zero(), nullptr);
            }
        });
    }
    SkorraMiniViewerRenderer& mini() { return view->miniViewerRenderer(); }
    // Opens the constants popover with the inspector's Values button.
    QVStaticValuesEditor* openConstants() {
        view->show();
        view->constantsButton()->click();
        return view->basicLanesView()->staticValuesEditor();
    }
    bool allLocked() const {
        const auto& lanes = view->timeline().lanes;
        return !lanes.empty() && std::all_of(lanes.begin(), lanes.end(), [](const QVLane& l) { return l.locked; });
    }

    std::unique_ptr<SkorraInspectorView> view;
};

}  // namespace vantrel::testing
