#pragma once

#include "VantrelAI/Providers/LocalModelCatalog.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class LocalModelStore;

// What the on-device models list shows for each catalogue model, worked out from the local model
// store, and the texts of its progress and badges. Pure apart from rows(store), which reads the
// store on the main thread.
namespace LocalModelsRules {

struct Row {
    LocalAIModel model;
    bool downloaded = false;
    bool downloading = false;
    bool selected = false;
    bool recommended = false;
    bool busy = false;  // some download runs, this one or another

    // The download control is offered only for a model that is not on disk and not downloading,
    // and works only while nothing downloads.
    bool offersDownload() const { return !downloaded && !downloading; }
    bool canDownload() const { return offersDownload() && !busy; }
    // Clicks and the Uninstall item act only on downloaded rows.
    bool canSelect() const { return downloaded; }
};

// One row per catalogue model, in catalogue order.
std::vector<Row> rows(const std::set<std::string>& downloadedModels, const std::optional<std::string>& downloadingModel,
                      const std::optional<std::string>& selectedModelID, const std::string& recommendedModelID);
std::vector<Row> rows(const LocalModelStore& store, const std::string& recommendedModelID);

// Below 0.99 the bar shows the fraction and the text the whole percent (truncated); from 0.99 on
// the bar runs without a value and the text reads "Finalizing".
bool isDeterminate(double progress);
std::string progressText(double progress);
// The memory a model needs, "16 GB".
std::string memoryBadge(int minRAMGB);

// The localised fixed texts of the list.
std::string title();
std::string recommendedNote();
std::string footer();
std::string engineNoticeTitle();
std::string engineNoticeExplanation();
std::string recommendedBadge();
std::string downloadTitle();
std::string uninstallTitle();

}  // namespace LocalModelsRules

}  // namespace vantrel
