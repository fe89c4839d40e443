/*
 * Assembles the template catalogue from the maker folder, one built-in entry and the stored custom
 * templates. Maker templates are parsed from disk, and the text settings found on the way are
 * gathered in a side list, which goes to the parameter store once the catalogue is complete.
 * Custom templates are checked against their files, and refreshed entries are copies, so the
 * caller's list is not altered.
 */
#include "Vantrel_Quen_FCP/Templates/TemplateLibraryScan.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <utility>

namespace vantrel {

namespace {

using DetectedTexts = std::vector<std::pair<std::string, PublishedParameter::TextOzmlInfo>>;

// With an error code the call does not throw on a file system error; a path that cannot be
// examined counts as absent.
bool itemExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::vector<CaptionTemplate> makerTemplates(const TemplateFolders& folders, DetectedTexts& detected) {
    std::vector<CaptionTemplate> found;
    std::error_code error;
    std::filesystem::directory_iterator listing(folders.makerFolder(), error);
    if (error) {
        return found;
    }
    // A range-for would throw on a failed step. Advancing with an error code ends the listing
    // instead and keeps the templates found so far.
    for (const auto end = std::filesystem::directory_iterator(); listing != end; listing.increment(error)) {
        if (error) {
            break;
        }
        const auto& entry = *listing;
        std::error_code statusError;
        if (!entry.is_directory(statusError) || statusError) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        const auto moti = entry.path() / (name + ".moti");
        if (!itemExists(moti)) {
            continue;
        }
        CaptionTemplate item;
        // A folder named "Neon" gives "~/Titles.localized/Vantrel/Neon/Neon.moti". The uid is also
        // the id, so renaming the folder makes it a different template to whatever is stored by
        // id.
        item.uid = "~/Titles.localized/Vantrel/" + name + "/" + name + ".moti";
        item.id = item.uid;
        item.name = name;
        item.thumbnailPath = CaptionTemplate::thumbnailPathIn(entry.path());
        if (const auto perWord = CaptionTemplate::publishSettingsInfo(moti)) {
            item.supportsPerWordAnimation = true;
            item.wordsInParamName = perWord->paramName;
            item.wordsInKeyPath = perWord->keyPath;
        }
        // Collected here rather than stored at once, so a scan of many templates leads to a single
        // call to the store.
        if (auto textOzml = PublishedParameter::parse(moti).textOzml) {
            detected.emplace_back(item.id, std::move(*textOzml));
        }
        if (itemExists(entry.path() / "preview.gif")) {
            item.previewGifPath = (entry.path() / "preview.gif").string();
        }
        item.author = CaptionTemplate::authorIn(entry.path());
        found.push_back(std::move(item));
    }
    return found;
}

// A stored custom template as the catalogue shows it, or nothing when its file is gone.
std::optional<CaptionTemplate> checkedCustom(const CaptionTemplate& stored, const TemplateFolders& folders) {
    const std::filesystem::path file =
        stored.uid.starts_with("~/") ? std::filesystem::path(folders.motionTemplates.string() + "/" + stored.uid.substr(2))
                                     : std::filesystem::path(stored.uid);
    if (!itemExists(file)) {
        return std::nullopt;
    }
    const auto moti = stored.motiURL(folders);
    if (!moti) {
        // With no template file to parse there is nothing to refresh from, so the entry is shown
        // as stored.
        return stored;
    }
    const auto perWord = CaptionTemplate::publishSettingsInfo(*moti);
    // The key path alone decides. A file without per-word settings, or with the key path already
    // stored, leaves the entry as it is.
    if (!perWord || stored.wordsInKeyPath == perWord->keyPath) {
        return stored;
    }
    CaptionTemplate refreshed = stored;
    refreshed.supportsPerWordAnimation = true;
    refreshed.wordsInParamName = perWord->paramName;
    refreshed.wordsInKeyPath = perWord->keyPath;
    return refreshed;
}

}  // namespace

std::vector<CaptionTemplate> scanLibrary(const std::vector<CaptionTemplate>& customTemplates,
                                         const TemplateFolders& folders, TemplatePublishedParamsStore& store) {
    DetectedTexts detected;
    std::vector<CaptionTemplate> catalogue = makerTemplates(folders, detected);
    catalogue.push_back(CaptionTemplate::basicTitle());
    for (const auto& stored : customTemplates) {
        if (auto entry = checkedCustom(stored, folders)) {
            catalogue.push_back(std::move(*entry));
        }
    }
    if (!detected.empty()) {
        // The store is called on the main thread in both branches. Off the main thread the call is
        // queued, so the catalogue may be returned before the texts are stored, and the store,
        // captured by reference, must outlive the queued block.
        if (isMainThread()) {
            store.storeDetected(detected);
        } else {
            DispatchQueue::main().async([&store, detected = std::move(detected)] { store.storeDetected(detected); });
        }
    }
    return catalogue;
}

}  // namespace vantrel
