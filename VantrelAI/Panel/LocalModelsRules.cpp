/*
 * Turns the local model store's state into list rows and supplies the list's texts. The store
 * overload reads three values and hands them to the pure overload, which walks the catalogue and
 * compares ids. The progress texts share one threshold through isDeterminate, so the bar and its
 * label change over at the same value.
 */
#include "VantrelAI/Panel/LocalModelsRules.hpp"

#include "VantrelAI/Localization/AILoc.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"

#include <cmath>

namespace vantrel::LocalModelsRules {

// Catalogue order decides the row order; the set is only asked whether it holds an id, so a
// downloaded id that the catalogue lacks gets no row.
std::vector<Row> rows(const std::set<std::string>& downloadedModels, const std::optional<std::string>& downloadingModel,
                      const std::optional<std::string>& selectedModelID, const std::string& recommendedModelID) {
    std::vector<Row> made;
    for (const LocalAIModel& model : LocalModelCatalog::models()) {
        Row row;
        row.model = model;
        row.downloaded = downloadedModels.count(model.id) > 0;
        // An empty optional never equals an id, so with no download running or no model selected
        // these flags stay false on every row.
        row.downloading = downloadingModel == model.id;
        row.selected = selectedModelID == model.id;
        row.recommended = model.id == recommendedModelID;
        // The same on all rows: while model A downloads, a row B that is not on disk still offers
        // its download but canDownload() is false.
        row.busy = downloadingModel.has_value();
        made.push_back(std::move(row));
    }
    return made;
}

std::vector<Row> rows(const LocalModelStore& store, const std::string& recommendedModelID) {
    return rows(store.downloadedModels.get(), store.downloadingModel.get(), store.selectedModelID.get(),
                recommendedModelID);
}

// NaN fails this comparison too, so it counts as indeterminate and reads "Finalizing".
bool isDeterminate(double progress) { return progress < 0.99; }

std::string progressText(double progress) {
    if (!isDeterminate(progress)) {
        return AILoc("Finalizing");
    }
    // The store delivers 0 to 1; anything else shows as its nearest end.
    const double percent = std::isfinite(progress) ? std::max(0.0, progress * 100) : 0.0;
    // The value is below 0.99 here and negatives were raised to 0, so the cast to int cannot
    // overflow. For example, 0.456 gives 45.6 and shows "45%".
    return std::to_string(static_cast<int>(std::trunc(percent))) + "%";
}

std::string memoryBadge(int minRAMGB) { return std::to_string(minRAMGB) + " GB"; }

std::string title() { return AILoc("On-device models"); }
std::string recommendedNote() { return AILoc("Recommended is based on your Mac"); }
std::string footer() { return AILoc("Runs entirely on your Mac."); }
std::string engineNoticeTitle() { return AILoc("Install Vesk to run local models"); }
std::string engineNoticeExplanation() {
    return AILoc("On-device models run in a small engine you install once - shared by every Vantrel plugin. Remote "
                 "(BYOK) works without it.");
}
std::string recommendedBadge() { return AILoc("Recommended"); }
std::string downloadTitle() { return AILoc("Download"); }
std::string uninstallTitle() { return AILoc("Uninstall"); }

}  // namespace vantrel::LocalModelsRules
