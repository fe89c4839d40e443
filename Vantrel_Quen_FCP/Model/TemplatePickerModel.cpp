/*
 * Holds the state and actions behind a caption template picker: which templates are listed, which
 * is selected, and how templates are imported, installed and given parameters. Lists are computed
 * afresh on each call from the model's library, the community store and the filter switches, so
 * nothing filtered is cached. Services come in through Environment, by pointer and not owned. A
 * community install does its work through runInBackground and returns to this object only if it is
 * still alive. The ids of the last seen community list are kept so that parameters are synced only
 * when that list changes.
 */
#include "Vantrel_Quen_FCP/Model/TemplatePickerModel.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Net/NetError.hpp"
#include "Platform/Text/CaseFolding.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityError.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/CustomTemplateInstaller.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateFavorites.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

namespace vantrel {

namespace {

constexpr double kMinimumColumnWidth = 130;
constexpr double kGridSpacing = 8;

Logger pickerLog() { return Logger("com.vantrel", "templates"); }

bool byName(const std::string& a, const std::string& b) { return localizedCaseInsensitiveCompare(a, b) < 0; }

// The search text may match the name or the author; an entry without an author is judged by name
// alone.
bool matchesSearch(const std::string& search, const std::string& name, const std::optional<std::string>& author) {
    return caseInsensitiveContains(name, search) || (author && caseInsensitiveContains(*author, search));
}

// The text as one word of a shell command line: characters the shell would split, expand or
// quote on are escaped with a backslash; a control character (which a backslash cannot carry)
// puts the whole word in single quotes instead.
std::string shellWord(std::string_view text) {
    // Covers tab, newline and delete. A backslash before a newline would make the shell drop both.
    const bool hasControl = std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    std::string word;
    if (hasControl) {
        word = "'";
        for (const char c : text) {
            // A quote cannot be escaped inside single quotes, so it closes the word, adds an
            // escaped quote and opens it again: it's becomes 'it'\''s' when the word also holds a
            // control character.
            word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return word + "'";
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z') || byte >= 0x80 ||
                           std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
        if (!plain) {
            word += '\\';
        }
        word += c;
    }
    return word;
}

}  // namespace

std::string TemplatePickerModel::permissionDeniedMessage(const std::filesystem::path& motionTemplates,
                                                         const std::filesystem::path& home) {
    const auto folder = motionTemplates.lexically_normal();
    std::string shown = shellWord(folder.string());
    auto base = home.lexically_normal();
    // A root directory has no relative path and is kept as it is.
    if (base.has_relative_path() && !base.has_filename()) {
        base = base.parent_path();  // "/home/u/" is "/home/u"
    }
    if (!base.empty() && base.is_absolute()) {
        const auto inside = folder.lexically_relative(base);
        if (!inside.empty() && inside != "." && *inside.begin() != "..") {
            // The tilde stays outside shellWord, which would escape it and stop the shell from
            // expanding it.
            shown = "~/" + shellWord(inside.string());
        }
    }
    return "Permission denied. Run: sudo chown $USER " + shown;
}

// The prefix keeps a community entry's id apart from the installed ids it shares a grid with.
std::string VantrelItem::id() const {
    if (const auto* entry = installed()) {
        return entry->id;
    }
    return "community-" + community()->id;
}

const std::string& VantrelItem::name() const {
    if (const auto* entry = installed()) {
        return entry->name;
    }
    return community()->name;
}

TemplatePickerModel::Environment TemplatePickerModel::Environment::standard() {
    Environment environment;
    environment.favorites = &TemplateFavorites::shared();
    environment.parameters = &TemplatePublishedParamsStore::shared();
    environment.community = &CommunityTemplateStore::shared();
    environment.folders = TemplateFolders::shared();
    // Each job gets its own detached thread, and `done` is queued on the main queue only after
    // `work` has returned. An exception that leaves `work` would end the process, so the work must
    // catch its own.
    environment.runInBackground = [](std::function<void()> work, std::function<void()> done) {
        std::thread([work = std::move(work), done = std::move(done)]() mutable {
            work();
            DispatchQueue::main().async(std::move(done));
        }).detach();
    };
    return environment;
}

TemplatePickerModel::TemplatePickerModel(std::shared_ptr<AudioModel> model, Environment environment, bool hidePerWord)
    : model_(std::move(model)), environment_(std::move(environment)), hidePerWord_(hidePerWord) {}

// An install may finish after the picker is gone; its completion reads this flag before it touches
// any member.
TemplatePickerModel::~TemplatePickerModel() { *alive_ = false; }

void TemplatePickerModel::setHidePerWord(bool hidePerWord) {
    if (hidePerWord == hidePerWord_) {
        return;
    }
    hidePerWord_ = hidePerWord;
    // Hiding per-word templates may hide the selected one, so the selection is checked again.
    applyPerWordFallback();
}

std::vector<CaptionTemplate> TemplatePickerModel::filtered(const std::vector<CaptionTemplate>& templates) const {
    const auto& favorites = environment_.favorites->ids.get();
    const std::string& search = searchText.get();
    std::vector<CaptionTemplate> kept;
    for (const auto& entry : templates) {
        if (hidePerWord_ && entry.supportsPerWordAnimation) continue;
        if (showFavoritesOnly.get() && !favorites.contains(entry.id)) continue;
        // Hiding per-word templates wins over showing only those; applying both would leave an
        // empty list.
        if (showPerWordOnly.get() && !hidePerWord_ && !entry.supportsPerWordAnimation) continue;
        if (!search.empty() && !matchesSearch(search, entry.name, entry.author)) continue;
        kept.push_back(entry);
    }
    // Favourites first, then by name within each group. The stable sort keeps the library's order
    // for names that compare equal.
    std::stable_sort(kept.begin(), kept.end(), [&](const CaptionTemplate& a, const CaptionTemplate& b) {
        const bool aFavorite = favorites.contains(a.id);
        const bool bFavorite = favorites.contains(b.id);
        if (aFavorite != bFavorite) {
            return aFavorite;
        }
        return byName(a.name, b.name);
    });
    return kept;
}

std::vector<CaptionTemplate> TemplatePickerModel::installedTemplates() const {
    std::vector<CaptionTemplate> library;
    std::copy_if(model_->captionTemplates.get().begin(), model_->captionTemplates.get().end(),
                 std::back_inserter(library), [](const CaptionTemplate& entry) { return !entry.isCustom; });
    return filtered(library);
}

std::vector<CaptionTemplate> TemplatePickerModel::customTemplates() const {
    std::vector<CaptionTemplate> custom;
    std::copy_if(model_->captionTemplates.get().begin(), model_->captionTemplates.get().end(),
                 std::back_inserter(custom), [](const CaptionTemplate& entry) { return entry.isCustom; });
    return filtered(custom);
}

std::vector<CommunityTemplate> TemplatePickerModel::communityTemplates() const {
    // Compared with the installed list as it is shown, so that a template does not appear twice in
    // the grid.
    std::set<std::string> shownIDs;
    for (const auto& entry : installedTemplates()) {
        shownIDs.insert(entry.id);
    }
    const std::string& search = searchText.get();
    std::vector<CommunityTemplate> listed;
    for (const auto& entry : environment_.community->templates.get()) {
        // A community entry's own id differs from the id it has once installed, so the latter is
        // worked out from its name.
        if (shownIDs.contains(CommunityTemplateStore::installedTemplateID(entry.name))) continue;
        // When per-word templates are hidden, those are dropped; otherwise the per-word-only
        // switch drops the rest, and with neither set nothing is dropped here.
        if (hidePerWord_ ? entry.perWord : (showPerWordOnly.get() && !entry.perWord)) continue;
        if (!search.empty() && !matchesSearch(search, entry.name, entry.author)) continue;
        listed.push_back(entry);
    }
    return listed;
}

std::vector<VantrelItem> TemplatePickerModel::gridItems() const {
    std::vector<VantrelItem> items;
    // The list is a temporary that lives as long as the loop, so its entries can be moved out.
    for (auto& entry : installedTemplates()) {
        items.push_back({std::move(entry)});
    }
    // communityTemplates() does not look at favourites, so the favourites-only switch is applied
    // here.
    if (showCommunity.get() && !showFavoritesOnly.get()) {
        for (auto& entry : communityTemplates()) {
            items.push_back({std::move(entry)});
        }
    }
    // One order by name across both kinds. The favourites-first order from filtered() survives
    // only between entries whose names compare equal.
    std::stable_sort(items.begin(), items.end(),
                     [](const VantrelItem& a, const VantrelItem& b) { return byName(a.name(), b.name()); });
    return items;
}

bool TemplatePickerModel::isFavorite(const CaptionTemplate& entry) const {
    return environment_.favorites->ids.get().contains(entry.id);
}

bool TemplatePickerModel::isSelected(const CaptionTemplate& entry) const {
    return model_->selectedTemplate.get().id == entry.id;
}

std::optional<CommunityTemplate> TemplatePickerModel::communitySource(const CaptionTemplate& entry) const {
    for (const auto& listed : environment_.community->templates.get()) {
        if (CommunityTemplateStore::installedTemplateID(listed.name) == entry.id) {
            return listed;
        }
    }
    return std::nullopt;
}

// Looks through the whole library, whatever the filters hide.
bool TemplatePickerModel::isInstalled(const CommunityTemplate& entry) const {
    const std::string id = CommunityTemplateStore::installedTemplateID(entry.name);
    const auto& library = model_->captionTemplates.get();
    return std::any_of(library.begin(), library.end(), [&](const CaptionTemplate& t) { return t.id == id; });
}

void TemplatePickerModel::select(const CaptionTemplate& entry) { model_->selectedTemplate = entry; }

void TemplatePickerModel::toggleFavorite(const CaptionTemplate& entry) { environment_.favorites->toggle(entry.id); }

void TemplatePickerModel::openUpdate(const CommunityTemplate& entry) {
    const std::string id = CommunityTemplateStore::installedTemplateID(entry.name);
    const auto& library = model_->captionTemplates.get();
    const auto found = std::find_if(library.begin(), library.end(), [&](const CaptionTemplate& t) { return t.id == id; });
    CaptionTemplate shown;
    if (found != library.end()) {
        shown = *found;
    } else {
        // Not installed here: a stand-in that names the community template.
        shown.id = entry.id;
        shown.name = entry.name;
        shown.supportsPerWordAnimation = entry.perWord;
    }
    model_->updateModalTemplate = std::pair{shown, entry};
}

void TemplatePickerModel::openParameters(const CaptionTemplate& entry) {
    auto& parameters = *environment_.parameters;
    // A template with a .moti file is parsed afresh on each opening, so edits to the file show up.
    // Without one the stored settings are used, and without those an empty list.
    if (const auto motiURL = entry.motiURL(environment_.folders)) {
        const auto parsed = PublishedParameter::parse(*motiURL);
        model_->paramsModalParams = parsed.customParams;
        model_->paramsModalHasPerWord = parsed.hasPerWordAnimation;
        if (parsed.textOzml) {
            parameters.storeDetected(entry.id, *parsed.textOzml);
        }
    } else {
        const auto stored = parameters.settingsFor(entry.id);
        model_->paramsModalParams = stored ? stored->allParams : std::vector<PublishedParameter>{};
        model_->paramsModalHasPerWord = stored && stored->hasPerWordAnimation;
    }
    // Set last, so whoever reacts to it finds the parameters of this template and not those of the
    // one before.
    model_->paramsModalTemplate = entry;
}

void TemplatePickerModel::openPublish(const CaptionTemplate& entry) { model_->publishModalTemplate = entry; }

bool TemplatePickerModel::selectedHasSessionValues() const {
    return environment_.parameters->hasSessionValues(model_->selectedTemplate.get().id);
}

void TemplatePickerModel::resetSelectedSessionValues() {
    // Edits a copy and assigns it back whole. Only the selected template's values go; if it has
    // none, the map is unchanged.
    auto values = environment_.parameters->sessionValues.get();
    values.erase(model_->selectedTemplate.get().id);
    environment_.parameters->sessionValues = std::move(values);
}

void TemplatePickerModel::refresh() {
    environment_.community->fetch();
    model_->reloadCaptionTemplates();
}

void TemplatePickerModel::importTemplate(const std::filesystem::path& motiURL) {
    const auto result = CustomTemplateInstaller::installIfComplete(motiURL, environment_.folders);
    // Three outcomes: installed, media missing, or failed. The last branch takes Failed as the
    // only alternative left, so a fourth one added to the result would make std::get throw.
    if (const auto* installed = std::get_if<CustomTemplateInstaller::Installed>(&result)) {
        downloadError = std::nullopt;
        model_->importCustomTemplate(installed->motiURL);
    } else if (const auto* missing = std::get_if<CustomTemplateInstaller::MissingMedia>(&result)) {
        downloadError = std::nullopt;
        // A new id each time keeps two attempts at the same file distinct.
        model_->missingMediaModal = MissingMediaInfo{newUUIDString(), motiURL, motiURL.stem().string(), missing->paths};
    } else {
        downloadError = std::get<CustomTemplateInstaller::Failed>(result).message;
    }
}

bool TemplatePickerModel::importDroppedFile(const std::filesystem::path& file) {
    // The extension is compared in lower case, so "Title.MOTI" is taken too. True means the file
    // was recognised, not that it was installed; a failure is reported through downloadError.
    if (lowercased(file.extension().string()) != ".moti") {
        return false;
    }
    importTemplate(file);
    return true;
}

void TemplatePickerModel::installCommunityTemplate(const CommunityTemplate& entry) {
    downloadError = std::nullopt;
    auto running = installing.get();
    running.insert(entry.id);
    installing = running;
    // Shared by both lambdas: the work writes it, and the completion reads it only after the work
    // has ended, so it needs no lock.
    auto failure = std::make_shared<std::optional<std::string>>();
    CommunityTemplateStore* store = environment_.community;
    std::weak_ptr<bool> alive = alive_;
    // Built before the work starts, so the background lambda carries copies and the store pointer
    // but never `this`.
    const std::string permissionDenied = permissionDeniedMessage(environment_.folders.motionTemplates, homeDirectory());
    environment_.runInBackground(
        [store, entry, failure, permissionDenied] {
            // Every standard exception becomes a sentence for the user, since none may leave the
            // background thread. The first matching handler wins, so the two specific kinds stand
            // before the general one.
            try {
                store->install(entry);
            } catch (const CommunityError& error) {
                pickerLog().error("community install: " + error.detail());
                *failure = error.kind() == CommunityError::Kind::writeNotPermitted ? permissionDenied
                                                                                   : std::string(error.what());
            } catch (const NetError& error) {
                pickerLog().error("community install: " + error.detail());
                *failure = error.what();
            } catch (const std::exception& error) {
                // Nothing else is worded for the user: the technical text goes to the log only.
                pickerLog().error(std::string("community install: ") + error.what());
                *failure = "The template could not be installed. Try again.";
            }
        },
        [this, alive, entry, failure] {
            // The token is gone or false once the picker is destroyed. Checking and then using
            // `this` works because the completion runs on the main queue; the picker must be
            // destroyed on that thread as well.
            const auto token = alive.lock();
            if (!token || !*token) {
                return;
            }
            // Read again rather than reusing `running`, because other installs may have started or
            // ended meanwhile and the old copy would undo their changes.
            auto still = installing.get();
            still.erase(entry.id);
            installing = still;
            if (*failure) {
                downloadError = *failure;
            } else {
                model_->reloadCaptionTemplates();
            }
        });
}

void TemplatePickerModel::appeared() {
    environment_.community->fetch();
    // Remembers the list as it stands now, so communityTemplatesChanged() acts only when different
    // ids turn up later.
    communityIDs_.clear();
    for (const auto& entry : environment_.community->templates.get()) {
        communityIDs_.push_back(entry.id);
    }
    applyPerWordFallback();
}

void TemplatePickerModel::communityTemplatesChanged() {
    std::vector<std::string> ids;
    for (const auto& entry : environment_.community->templates.get()) {
        ids.push_back(entry.id);
    }
    // Order counts: {a, b} turning into {b, a} is a change, while an entry altered under the same
    // id is not.
    if (ids == communityIDs_) {
        return;
    }
    communityIDs_ = std::move(ids);
    syncCommunityParameters();
}

void TemplatePickerModel::applyPerWordFallback() {
    if (!hidePerWord_ || !model_->selectedTemplate.get().supportsPerWordAnimation) {
        return;
    }
    // Takes the first template without per-word animation in library order, whatever the search or
    // favourites filters say. If there is none, the selection stays.
    for (const auto& entry : model_->captionTemplates.get()) {
        if (!entry.supportsPerWordAnimation) {
            model_->selectedTemplate = entry;
            return;
        }
    }
}

void TemplatePickerModel::syncCommunityParameters() {
    const auto& listed = environment_.community->templates.get();
    if (listed.empty()) {
        return;
    }
    auto& parameters = *environment_.parameters;
    for (const auto& entry : installedTemplates()) {
        if (entry.isBuiltIn) {
            continue;
        }
        const auto source = communitySource(entry);
        if (!source) {
            continue;
        }
        if (source->perWord) {
            // Done before the check for stored settings, so it also reaches templates whose
            // parameters are already set.
            parameters.setPerWordStartsAtZero(source->perWordStartsAtZero, entry.id);
        }
        if (const auto stored = parameters.settingsFor(entry.id); stored && !stored->allParams.empty()) {
            continue;  // the user's own choices are never replaced
        }
        const auto motiURL = entry.motiURL(environment_.folders);
        if (!motiURL) {
            continue;
        }
        const auto parsed = PublishedParameter::parse(*motiURL);
        // Neither the listing nor the file has anything to record, so no empty settings are
        // stored.
        if (source->params.empty() && !parsed.hasPerWordAnimation) {
            continue;
        }
        // The parameters come from the community listing, combined with those parsed from the
        // installed file; the per-word flag and the text data come from the file alone.
        parameters.updateSettings(entry.id, source->withPublishedKinds(parsed.customParams), parsed.hasPerWordAnimation,
                                  parsed.textOzml);
    }
}

int templateGridColumnCount(double width) {
    // n columns need n * 130 + (n - 1) * 8 points, so adding one spacing makes it a plain division
    // by 138. Width 406 gives 414 / 138 = 3 columns, 400 gives 2, and anything too narrow for one
    // still gives 1.
    return std::max(1, static_cast<int>(std::floor((width + kGridSpacing) / (kMinimumColumnWidth + kGridSpacing))));
}

}  // namespace vantrel
