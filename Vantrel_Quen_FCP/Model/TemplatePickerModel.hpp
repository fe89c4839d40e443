#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplate.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

class AudioModel;
class CommunityTemplateStore;
class TemplateFavorites;
class TemplatePublishedParamsStore;

// One item of the maker's section of the template picker: a template installed here or one of the
// community catalogue. Its id is the installed template's id, or "community-" + the community id,
// so the two kinds never share one.
struct VantrelItem {
    std::variant<CaptionTemplate, CommunityTemplate> value;

    std::string id() const;
    const std::string& name() const;
    const CaptionTemplate* installed() const { return std::get_if<CaptionTemplate>(&value); }
    const CommunityTemplate* community() const { return std::get_if<CommunityTemplate>(&value); }
};

// The template picker apart from its widgets: its filters and the lists they give, the card
// actions, importing a title file, installing a community template and the picker's reactions to
// appearing and to changes. It reads the templates from the tool model and the stores each time
// (nothing is cached) and writes the tool model's selection and modal requests.
//
// A community template counts as installed here when a template with the id its install gets is
// in the library; display names are not compared (a custom template that happens to carry the
// same name is not its twin).
//
// Main thread. A community install runs its network work through the environment's background
// runner and comes back on the main thread; it is safe for the picker to be gone by then.
class TemplatePickerModel {
public:
    struct Environment {
        TemplateFavorites* favorites = nullptr;
        TemplatePublishedParamsStore* parameters = nullptr;
        CommunityTemplateStore* community = nullptr;
        TemplateFolders folders;
        // Runs blocking work off the main thread, then `done` on the main thread.
        std::function<void(std::function<void()> work, std::function<void()> done)> runInBackground;

        // The shared stores and folders; work on a thread of its own, back through the main queue.
        static Environment standard();
    };

    // What an install leaves in the toolbar when the Motion templates folder cannot be written: the
    // command that gives the folder in use to the user, written as a shell reads it ("~/" for the
    // home folder, other characters the shell would split or expand escaped).
    static std::string permissionDeniedMessage(const std::filesystem::path& motionTemplates,
                                               const std::filesystem::path& home);

    TemplatePickerModel(std::shared_ptr<AudioModel> model, Environment environment, bool hidePerWord);
    ~TemplatePickerModel();
    TemplatePickerModel(const TemplatePickerModel&) = delete;
    TemplatePickerModel& operator=(const TemplatePickerModel&) = delete;

    Observable<std::string> searchText;
    Observable<bool> showFavoritesOnly{false};
    Observable<bool> showPerWordOnly{false};
    Observable<bool> showCommunity{true};
    // The last import or install message, shown until the next import or install.
    Observable<std::optional<std::string>> downloadError;
    // Community template ids whose install is running.
    Observable<std::set<std::string>> installing;

    bool hidePerWord() const { return hidePerWord_; }
    CommunityTemplateStore& community() const { return *environment_.community; }
    // Per-word templates became (un)usable: a selected per-word template gives way.
    void setHidePerWord(bool hidePerWord);

    // The templates after the filters: per-word ones dropped when hidden, favourites only, per-word
    // only, the search in name or author; favourites first, each group by name.
    std::vector<CaptionTemplate> filtered(const std::vector<CaptionTemplate>& templates) const;
    std::vector<CaptionTemplate> installedTemplates() const;
    std::vector<CaptionTemplate> customTemplates() const;
    // The community templates whose installed twin is not shown, after the per-word and search
    // filters, in the store's order.
    std::vector<CommunityTemplate> communityTemplates() const;
    // The maker's section: installed items and (unless favourites only or community hidden)
    // community items, together by name.
    std::vector<VantrelItem> gridItems() const;

    bool isFavorite(const CaptionTemplate& entry) const;
    bool isSelected(const CaptionTemplate& entry) const;
    // The community template an installed template was installed from, when the catalogue lists it.
    std::optional<CommunityTemplate> communitySource(const CaptionTemplate& entry) const;
    // Whether the library holds the template this community template installs as.
    bool isInstalled(const CommunityTemplate& entry) const;

    // Card actions.
    void select(const CaptionTemplate& entry);
    void toggleFavorite(const CaptionTemplate& entry);
    void openUpdate(const CommunityTemplate& entry);
    void openParameters(const CaptionTemplate& entry);
    void openPublish(const CaptionTemplate& entry);
    // The toolbar's Reset: the selected template's values of this session are dropped.
    bool selectedHasSessionValues() const;
    void resetSelectedSessionValues();
    // The toolbar's refresh: the community list again, then the library.
    void refresh();

    // Hands a title file to the installer: installed files are imported and selected, missing media
    // opens the missing-media dialog, a failure leaves its message in `downloadError`.
    void importTemplate(const std::filesystem::path& motiURL);
    // A dropped file: only a ".moti" (any letter case) is imported; true when it was.
    bool importDroppedFile(const std::filesystem::path& file);
    // Starts installing the community template; the library is rescanned when it is done.
    void installCommunityTemplate(const CommunityTemplate& entry);

    // When the picker comes on screen: the community list is asked for and a per-word selection
    // that cannot be used gives way.
    void appeared();
    // The community list changed: when its ids changed (in order), installed community templates
    // get the parameter kinds their authors published (never replacing the user's).
    void communityTemplatesChanged();

private:
    void applyPerWordFallback();
    void syncCommunityParameters();

    std::shared_ptr<AudioModel> model_;
    Environment environment_;
    bool hidePerWord_;
    std::vector<std::string> communityIDs_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// How many columns of template cards fit a width: each at least 130 points, 8 points apart.
int templateGridColumnCount(double width);

}  // namespace vantrel
