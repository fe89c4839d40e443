#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// What the drawing plug-in tells its open inspector (the layer list, the mini viewer and the
// inspector's own controls) when the UI state or the layers change. The inspector implements it
// and registers itself with the plug-in while it is open. Main thread only.
class SkorraInspectorHooks {
public:
    virtual ~SkorraInspectorHooks() = default;

    virtual void setLoopEnabled(bool enabled) = 0;
    virtual void setActiveTab(std::int64_t tab) = 0;
    // Passed on to the layer list and the mini viewer.
    virtual void setAutoSelect(bool enabled) = 0;
    virtual void setGridEnabled(bool enabled, bool adaptive, std::int64_t spacing, bool snap) = 0;
    // The toolbar's tool and its normalised position in the mini viewer ((-1, -1): none).
    virtual void setToolbarTool(std::int64_t tool, double normX, double normY) = 0;
    // Selects the layers (none for nothing) with `primary` as the selected layer, unless that is
    // the selection already.
    virtual void restoreSelectedLayerIDs(const std::optional<std::vector<std::string>>& layerIDs,
                                         const std::optional<std::string>& primary) = 0;
    // The layer the inspector edits: its selected layer, else the first; nothing without layers.
    virtual std::optional<std::string> resolvedSelectedLayerID() = 0;
    // Re-reads the layers after parameter 211 changed.
    virtual void reloadLayerList() = 0;
    // The scope under which the on-screen-control defaults are kept for the selected layer's kind.
    virtual void setOSCDefaultsScope(const std::string& scope) = 0;
    // The instance state's element visibility changed: the mini viewer's handles follow it, and the
    // on-screen-control checklist lists these compounds (those that apply to the selected layer).
    virtual void showOSCVisibility(const std::vector<std::vector<std::string>>& /*checklistCompounds*/) {}
};

}  // namespace vantrel
