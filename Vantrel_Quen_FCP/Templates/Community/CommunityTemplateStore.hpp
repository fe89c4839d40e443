#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityError.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityRepository.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplate.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class HttpClient;
class InstalledTemplateVersions;
class TemplatePublishedParamsStore;

// The community catalogue of caption title templates: lists the repository's "Captions" folder
// (one folder per template, its files in the folder's first subfolder, described by its
// "metadata.json"), installs a template's files into the maker folder where the library scan finds
// it, and after each listing installs again every template it installed earlier whose catalogue
// version is newer.
//
// Every answer is checked: an error status or an answer of the wrong shape is an error, never a
// file; a listing that fails sets `error` for the user and keeps the previous list. Names and ids
// from the repository are used only when they are plain names, percent-encoded in URLs; files are
// downloaded only from the repository's own hosts. An install downloads only what a template uses
// (its ".moti", the pictures "large.png", "small.png" and "preview.gif", and the media its template
// file names in its own folder), each file at most `maxFileBytes`, at most `maxFileCount` files and
// `maxTemplateBytes` in all; a template without a ".moti" or over a limit installs nothing. The files
// go into a folder of the install's own beside the titles folder, which moves into place in one
// step once whole, so a failed or interrupted install leaves nothing in the titles folder and two
// installs never share a file. An install marks its folder as the store's own (".vantrel-community"
// holding the template id); the store never writes into a folder of that name that it did not
// install, and an update keeps the user's parameter kinds, the values set in this run, and files
// the user added to the folder.
//
// The observable properties change on the main thread. `fetch` lists on a thread of its own and
// never waits for an earlier listing's update pass, which may still be downloading; update passes
// that overlap install each template once per version. `install` runs on the caller's thread and
// hands its store updates to the main thread.
class CommunityTemplateStore {
public:
    struct Environment {
        CommunityRepository repository;
        std::shared_ptr<const HttpClient> http;
        std::filesystem::path titlesFolder;  // the maker folder of the title templates
        TemplatePublishedParamsStore* parameters = nullptr;
        InstalledTemplateVersions* versions = nullptr;
        // Runs work on the main thread: at once when called there, else queued.
        std::function<void(std::function<void()>)> onMain;
        std::uint64_t maxFileBytes = 256ull << 20;
        std::uint64_t maxTemplateBytes = 256ull << 20;  // every file of one template
        std::size_t maxFileCount = 32;

        // The settings' repository, the maker folder, the shared stores and the main queue.
        static Environment standard();
    };

    // The marker file in each folder this store installed.
    static constexpr const char* kMarkerFileName = ".vantrel-community";

    static CommunityTemplateStore& shared();
    explicit CommunityTemplateStore(Environment environment);
    // Waits for the running listings (and their update passes) to end.
    ~CommunityTemplateStore();
    CommunityTemplateStore(const CommunityTemplateStore&) = delete;
    CommunityTemplateStore& operator=(const CommunityTemplateStore&) = delete;

    Observable<std::vector<CommunityTemplate>> templates;  // sorted by name, case-insensitively
    Observable<bool> isLoading{false};
    Observable<std::optional<std::string>> error;
    Observable<bool> needsFCPRestart{false};

    // Starts a listing unless one runs. Main thread.
    void fetch();

    // Installs the template's files; throws CommunityError or NetError. Any thread.
    void install(const CommunityTemplate& communityTemplate);

    // One listing of the catalogue, on the calling thread; throws CommunityError or NetError.
    std::vector<CommunityTemplate> loadTemplates() const;
    // The template of one repository folder; nothing when it yields none. Throws like loadTemplates.
    std::optional<CommunityTemplate> loadTemplate(const std::string& folder) const;
    // Installs again every listed template this store installed whole whose listed version is newer
    // than the recorded one; failures are logged and skipped. Main thread (it reads the version store).
    void updateInstalledTemplates(const std::vector<CommunityTemplate>& listed);

    // The parameter-store id of a template installed under this name.
    static std::string installedTemplateID(const std::string& name);

private:
    // What the store's threads share with it: how many run, the templates an update pass is
    // installing, and the version each template was updated to by an update pass of this run,
    // which the main thread's version record may not show yet.
    struct Workers {
        std::mutex mutex;
        std::condition_variable finished;
        int running = 0;
        std::set<std::string> updating;
        std::map<std::string, std::int64_t> updatedVersions;
    };

    void updateInstalledTemplates(const std::vector<CommunityTemplate>& listed,
                                  const std::map<std::string, std::int64_t>& recorded);
    // Downloads the listed files the template uses into a staging folder and moves it into place.
    void stageAndMoveIn(const CommunityTemplate& t, const nlohmann::json& listing,
                        const std::filesystem::path& destination) const;

    Environment environment_;
    std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantrel
