#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplateStore.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/StagingFolder.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Foundation/URLEncoding.hpp"
#include "Platform/Text/CaseFolding.hpp"
#include "Vantrel_Quen_FCP/Templates/CustomTemplateInstaller.hpp"
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace vantrel {

namespace {

using Kind = CommunityError::Kind;

Logger communityLog() { return Logger("com.vantrel", "community"); }

constexpr const char* kUnexpectedAnswer = "The community catalogue sent an answer this version cannot read.";
// The folders installs fill beside the titles folder before they move them in.
constexpr std::string_view kStagingPrefix = ".vantrel-community-install-";

// The body of a 2xx answer. Any other status is an error, with the service's own message when its
// error document has one (a rate limit says so in "message").
std::string fetchBody(const HttpClient& http, const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    const HttpResponse response = http.send(request);
    if (response.isSuccess()) {
        return response.body;
    }
    std::string message = "The community catalogue answered with HTTP " + std::to_string(response.statusCode) + ".";
    const auto document = nlohmann::json::parse(response.body, nullptr, false);
    if (document.is_object() && document.contains("message") && document["message"].is_string()) {
        message = "The community catalogue refused the request: " + document["message"].get<std::string>();
    }
    throw CommunityError(Kind::badAnswer, message, url);
}

nlohmann::json fetchJSON(const HttpClient& http, const std::string& url) {
    auto document = nlohmann::json::parse(fetchBody(http, url), nullptr, false);
    if (document.is_discarded()) {
        throw CommunityError(Kind::badAnswer, kUnexpectedAnswer, "not JSON: " + url);
    }
    return document;
}

// A folder listing: an array of objects. Anything else is an error of the catalogue.
nlohmann::json fetchListing(const HttpClient& http, const std::string& url) {
    nlohmann::json listing = fetchJSON(http, url);
    const bool objects =
        listing.is_array() && std::all_of(listing.begin(), listing.end(), [](const auto& e) { return e.is_object(); });
    if (!objects) {
        throw CommunityError(Kind::badAnswer, kUnexpectedAnswer, "not a folder listing: " + url);
    }
    return listing;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
}

// A file that could not be written; told apart when this user may not write there at all, which
// the user can mend.
CommunityError writeFailure(const std::string& detail, std::error_code code) {
    const bool notPermitted = code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
    return CommunityError(notPermitted ? Kind::writeNotPermitted : Kind::writeFailed, "The template could not be saved.",
                          detail);
}

// Streams a 2xx body into a new file of the staging folder, never beyond `maxBytes`; a larger body
// fails with `tooLarge`. Returns the bytes written.
std::uint64_t downloadFile(const HttpClient& http, const std::string& url, const std::filesystem::path& destination,
                           std::uint64_t maxBytes, const std::string& tooLarge) {
    std::ofstream file(destination, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw writeFailure(destination.string(), std::error_code(errno, std::generic_category()));
    }
    std::uint64_t received = 0;
    HttpRequest request;
    request.url = url;
    request.idleTimeout = std::chrono::seconds(60);
    http.stream(request, [&](std::string_view chunk) {
        received += chunk.size();
        if (received > maxBytes) {
            throw CommunityError(Kind::tooLarge, tooLarge, url);
        }
        file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    });
    file.close();
    if (!file) {
        throw writeFailure(destination.string(), std::make_error_code(std::errc::io_error));
    }
    return received;
}

// A folder this store made for an install, beside the titles folder: removed with everything in it
// unless it was moved into place.
class StagedInstall {
public:
    explicit StagedInstall(const std::filesystem::path& parent) : folder_(makeStagingFolder(parent, kStagingPrefix)) {}
    ~StagedInstall() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    StagedInstall(const StagedInstall&) = delete;
    StagedInstall& operator=(const StagedInstall&) = delete;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// Links (or, where links cannot be made, copies) into the new folder what the installed one holds
// and the new one does not: files the user put there stay, as they would if the new files were
// written over the old ones.
void carryOver(const std::filesystem::path& installed, const std::filesystem::path& staged) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(installed, error), end; !error && it != end; it.increment(error)) {
        const fs::path target = staged / it->path().filename();
        std::error_code exists;
        // ".download" files are what installs of earlier versions of this store left when they failed.
        if (fs::exists(fs::symlink_status(target, exists)) || it->path().extension() == ".download") {
            continue;
        }
        if (it->is_directory(exists) && !it->is_symlink(exists)) {
            fs::create_directory(target);
            carryOver(it->path(), target);
        } else if (it->is_regular_file(exists) && !it->is_symlink(exists)) {
            fs::create_hard_link(it->path(), target, exists);
            if (exists) {
                fs::copy_file(it->path(), target);
            }
        } else {
            fs::copy(it->path(), target, fs::copy_options::copy_symlinks);
        }
    }
}

std::optional<std::string> markerOf(const std::filesystem::path& folder) {
    auto text = readFileContents(folder / CommunityTemplateStore::kMarkerFileName);
    if (text) {
        while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) {
            text->pop_back();
        }
    }
    return text;
}

CommunityError folderTaken(const std::string& name, const std::filesystem::path& folder) {
    return CommunityError(Kind::folderTaken,
                          "A template named \"" + name + "\" is already in your titles folder; rename it to install "
                          "this one.",
                          folder.string());
}

// Puts the staged folder where the template's folder goes: in one step in place of the installed
// copy of this template (what the user added to it carried over), or where there is none yet.
void moveIntoPlace(const std::filesystem::path& staged, const std::filesystem::path& destination,
                   const std::string& name, const std::string& id) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::rename(staged, destination, error);
    if (!error) {
        return;
    }
    if (error != std::errc::directory_not_empty && error != std::errc::file_exists) {
        throw fs::filesystem_error("cannot move the template into place", staged, destination, error);
    }
    // Installed before, or by another install meanwhile; a folder of someone else's stays.
    if (markerOf(destination) != id) {
        throw folderTaken(name, destination);
    }
    carryOver(destination, staged);
    try {
        exchangePaths(staged, destination);
    } catch (const fs::filesystem_error&) {
        // A file system that cannot exchange: the old copy goes first (what it held that the new one
        // lacks is linked into the new one already).
        fs::remove_all(destination);
        fs::rename(staged, destination);
    }
}

// The user's kinds for parameters the template had before, the detected ones for new parameters.
std::vector<PublishedParameter> keepUserKinds(std::vector<PublishedParameter> detected,
                                              const std::optional<TemplatePublishedParamsStore::TemplateParamSettings>& old) {
    if (!old) {
        return detected;
    }
    std::map<std::string, PublishedParameter::ParamKind> kinds;
    for (const auto& param : old->allParams) {
        kinds.emplace(param.id(), param.kind);
    }
    for (auto& param : detected) {
        if (const auto found = kinds.find(param.id()); found != kinds.end()) {
            param.kind = found->second;
        }
    }
    return detected;
}

}  // namespace

CommunityTemplateStore::Environment CommunityTemplateStore::Environment::standard() {
    Environment environment;
    environment.repository = CommunityRepository::fromSettings(UserDefaults::standard());
    HttpClient::Options options;
    // The repository's API refuses requests that do not name their program.
    options.userAgent = "Vantrel-Quen";
    environment.http = std::make_shared<HttpClient>(options);
    environment.titlesFolder = TemplateFolders::shared().makerFolder();
    environment.parameters = &TemplatePublishedParamsStore::shared();
    environment.versions = &InstalledTemplateVersions::shared();
    environment.onMain = [](std::function<void()> work) {
        if (isMainThread()) {
            work();
        } else {
            DispatchQueue::main().async(std::move(work));
        }
    };
    return environment;
}

CommunityTemplateStore& CommunityTemplateStore::shared() {
    static CommunityTemplateStore* store = new CommunityTemplateStore(Environment::standard());
    return *store;
}

CommunityTemplateStore::CommunityTemplateStore(Environment environment) : environment_(std::move(environment)) {}

CommunityTemplateStore::~CommunityTemplateStore() {
    *alive_ = false;
    std::unique_lock lock(workers_->mutex);
    workers_->finished.wait(lock, [this] { return workers_->running == 0; });
}

std::string CommunityTemplateStore::installedTemplateID(const std::string& name) {
    return "~/Titles.localized/Vantrel/" + name + "/" + name + ".moti";
}

void CommunityTemplateStore::fetch() {
    if (isLoading.get()) {
        return;
    }
    isLoading = true;
    error = std::nullopt;
    std::weak_ptr<bool> alive = alive_;
    {
        std::lock_guard lock(workers_->mutex);
        ++workers_->running;
    }
    // The thread is not joined: an earlier listing's update pass may still be downloading, and the
    // main thread never waits for the network. The destructor waits for the count to drop instead.
    // The version store belongs to the main thread; the update pass works from this copy.
    std::thread([this, alive, workers = workers_, recorded = environment_.versions->versions.get()] {
        try {
            auto listed = loadTemplates();
            environment_.onMain([this, alive, listed] {
                if (const auto token = alive.lock(); token && *token) {
                    templates = listed;
                    isLoading = false;
                }
            });
            updateInstalledTemplates(listed, recorded);
        } catch (const std::exception& e) {
            communityLog().error(std::string("listing failed: ") + e.what());
            const std::string message = e.what();
            environment_.onMain([this, alive, message] {
                if (const auto token = alive.lock(); token && *token) {
                    error = message;
                    isLoading = false;
                }
            });
        }
        std::lock_guard lock(workers->mutex);
        --workers->running;
        workers->finished.notify_all();
    }).detach();
}

std::vector<CommunityTemplate> CommunityTemplateStore::loadTemplates() const {
    const nlohmann::json listing =
        fetchListing(*environment_.http, environment_.repository.apiURL("/contents/Captions?ref=main"));
    std::vector<CommunityTemplate> found;
    for (const auto& entry : listing) {
        const auto name = stringMember(entry, "name");
        const auto type = stringMember(entry, "type");
        if (!name || type != "dir") {
            continue;
        }
        try {
            if (auto loaded = loadTemplate(*name)) {
                found.push_back(std::move(*loaded));
            }
        } catch (const std::exception& e) {
            communityLog().info("folder " + *name + " left out: " + e.what());
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const CommunityTemplate& a, const CommunityTemplate& b) {
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return found;
}

std::optional<CommunityTemplate> CommunityTemplateStore::loadTemplate(const std::string& folder) const {
    if (!isPlainName(folder)) {
        return std::nullopt;
    }
    const auto& repository = environment_.repository;
    const nlohmann::json listing = fetchListing(
        *environment_.http, repository.apiURL("/contents/Captions/" + percentEncode(folder, "") + "?ref=main"));
    std::optional<std::string> subfolder;
    for (const auto& entry : listing) {
        if (stringMember(entry, "type") == "dir") {
            subfolder = stringMember(entry, "name");
            break;
        }
    }
    if (!subfolder || !isPlainName(*subfolder)) {
        return std::nullopt;
    }
    const std::string base = "Captions/" + percentEncode(folder, "") + "/" + percentEncode(*subfolder, "");
    const nlohmann::json metadata = fetchJSON(*environment_.http, repository.rawURL(base + "/metadata.json"));
    return CommunityTemplate::fromMetadata(metadata, folder, *subfolder, repository.rawURL(base + "/preview.gif"));
}

void CommunityTemplateStore::install(const CommunityTemplate& communityTemplate) {
    const CommunityTemplate& t = communityTemplate;
    if (!isPlainName(t.name) || !isPlainName(t.id) || !isPlainName(t.folderName)) {
        throw CommunityError(Kind::unsafeName, "This template's name cannot be used as a folder name.", t.name);
    }
    const auto& repository = environment_.repository;
    const nlohmann::json listing = fetchListing(
        *environment_.http, repository.apiURL("/contents/Captions/" + percentEncode(t.id, "") + "/" +
                                              percentEncode(t.folderName, "") + "?ref=main"));
    const auto destination = environment_.titlesFolder / t.name;
    std::error_code existsError;
    if (std::filesystem::exists(destination, existsError) && markerOf(destination) != t.id) {
        throw folderTaken(t.name, destination);
    }
    try {
        stageAndMoveIn(t, listing, destination);
    } catch (const std::filesystem::filesystem_error& e) {
        throw writeFailure(e.what(), e.code());
    }

    const auto parsed = PublishedParameter::parse(destination / (t.name + ".moti"));
    const std::string templateID = installedTemplateID(t.name);
    std::vector<PublishedParameter> detected = t.withPublishedKinds(parsed.customParams);
    const bool storeParameters = !t.params.empty() || parsed.hasPerWordAnimation;
    std::weak_ptr<bool> alive = alive_;
    environment_.onMain([this, alive, t, templateID, storeParameters, detected = std::move(detected),
                         perWord = parsed.hasPerWordAnimation, textOzml = parsed.textOzml] {
        const auto token = alive.lock();
        if (!token || !*token) {
            return;
        }
        auto& parameters = *environment_.parameters;
        if (storeParameters) {
            // A new version of an installed template keeps what the user chose in this run.
            const auto sessionValues = parameters.sessionValues.get();
            parameters.updateSettings(templateID, keepUserKinds(detected, parameters.settingsFor(templateID)), perWord,
                                      textOzml);
            if (const auto kept = sessionValues.find(templateID); kept != sessionValues.end()) {
                auto values = parameters.sessionValues.get();
                values[templateID] = kept->second;
                parameters.sessionValues = std::move(values);
            }
            if (t.perWord) {
                parameters.setPerWordStartsAtZero(t.perWordStartsAtZero, templateID);
            }
        }
        environment_.versions->setVersion(t.version, t.id);
        needsFCPRestart = true;
    });
}

void CommunityTemplateStore::stageAndMoveIn(const CommunityTemplate& t, const nlohmann::json& listing,
                                            const std::filesystem::path& destination) const {
    namespace fs = std::filesystem;
    const auto& repository = environment_.repository;
    struct Listed {
        std::string name;
        std::string url;
        std::optional<std::uint64_t> sizeBytes;  // as the listing gives it
    };
    std::optional<Listed> templateFile;
    std::vector<Listed> others;
    for (const auto& entry : listing) {
        const auto name = stringMember(entry, "name");
        const auto url = stringMember(entry, "download_url");
        if (!name || !url || !isPlainName(*name) || *name == "metadata.json" || *name == kMarkerFileName) {
            continue;
        }
        if (!repository.isExpectedDownloadURL(*url)) {
            communityLog().info("skipped " + *name + ": its download address is not the repository's");
            continue;
        }
        const auto size = entry.find("size");
        Listed listed{*name, *url,
                      size != entry.end() && size->is_number_unsigned() ? std::optional(size->get<std::uint64_t>())
                                                                          : std::nullopt};
        // Every ".moti" would be written to the one template file, so the last one listed is it.
        if (name->size() >= 5 && name->ends_with(".moti")) {
            templateFile = std::move(listed);
        } else {
            others.push_back(std::move(listed));
        }
    }
    if (!templateFile) {
        throw CommunityError(Kind::noTemplateFile, "This template has no .moti file.", t.id);
    }

    const std::string tooManyFiles = "This template has more files than a template may have (at most " +
                                     std::to_string(environment_.maxFileCount) + ").";
    const std::string tooLargeInAll = "This template is larger than a template may be (at most " +
                                      std::to_string(environment_.maxTemplateBytes >> 20) + " MiB in all).";
    const std::string fileTooLarge = "A file of the template is larger than templates may be.";
    std::uint64_t remaining = environment_.maxTemplateBytes;
    const auto fetch = [&](const Listed& file, const fs::path& to) {
        const bool fileLimitFirst = environment_.maxFileBytes <= remaining;
        const std::uint64_t limit = fileLimitFirst ? environment_.maxFileBytes : remaining;
        const std::string& tooLarge = fileLimitFirst ? fileTooLarge : tooLargeInAll;
        if (file.sizeBytes && *file.sizeBytes > limit) {
            throw CommunityError(Kind::tooLarge, tooLarge, file.url);  // said before a byte is sent
        }
        remaining -= downloadFile(*environment_.http, file.url, to, limit, tooLarge);
    };

    fs::create_directories(environment_.titlesFolder);
    // Beside the titles folder, where neither the host nor the library scan looks: an install that
    // fails, or dies with its program, never leaves a half-made template where one is listed.
    const fs::path stagingParent = environment_.titlesFolder.parent_path();
    removeAbandonedStagingFolders(stagingParent, kStagingPrefix);
    StagedInstall staged(stagingParent);
    const fs::path motiFile = staged.folder() / (t.name + ".moti");
    fetch(*templateFile, motiFile);
    // Only what a template uses: the pictures the library shows, and the media the template file
    // names in its own folder. Anything else the repository folder holds stays there.
    std::set<std::string> used{"large.png", "small.png", "preview.gif"};
    for (const auto& reference : CustomTemplateInstaller::mediaReferences(motiFile)) {
        const fs::path relative = fs::path(reference.path).lexically_normal();
        if (relative == relative.filename()) {
            used.insert(relative.string());
        }
    }
    std::erase_if(others, [&](const Listed& file) { return !used.contains(file.name); });
    if (1 + others.size() > environment_.maxFileCount) {
        throw CommunityError(Kind::tooLarge, tooManyFiles, t.id);
    }
    for (const auto& file : others) {
        fetch(file, staged.folder() / file.name);
    }
    writeFileAtomically(staged.folder() / kMarkerFileName, t.id + "\n");
    if (!t.author.empty()) {
        writeFileAtomically(staged.folder() / "author.txt", t.author);
    }
    moveIntoPlace(staged.folder(), destination, t.name, t.id);
}

void CommunityTemplateStore::updateInstalledTemplates(const std::vector<CommunityTemplate>& listed) {
    updateInstalledTemplates(listed, environment_.versions->versions.get());
}

void CommunityTemplateStore::updateInstalledTemplates(const std::vector<CommunityTemplate>& listed,
                                                      const std::map<std::string, std::int64_t>& recorded) {
    for (const auto& t : listed) {
        if (!isPlainName(t.name)) {
            continue;
        }
        // Only whole installs this store made of this template: a user's own folder of that name
        // stays as it is, and so does a folder that an install of an earlier version of this store
        // left without its template file (only the user's Download installs it again).
        const auto folder = environment_.titlesFolder / t.name;
        std::error_code error;
        if (markerOf(folder) != t.id || !std::filesystem::is_regular_file(folder / (t.name + ".moti"), error)) {
            continue;
        }
        const auto found = recorded.find(t.id);
        {
            // Update passes may overlap: a template another pass is installing, or has installed
            // at this version already (the main thread may not have recorded it yet), is left to it.
            std::lock_guard lock(workers_->mutex);
            if (workers_->updating.contains(t.id)) {
                continue;
            }
            const auto updated = workers_->updatedVersions.find(t.id);
            const std::int64_t current = std::max(found != recorded.end() ? found->second : 0,
                                                  updated != workers_->updatedVersions.end() ? updated->second : 0);
            if (current >= t.version) {
                continue;
            }
            workers_->updating.insert(t.id);
        }
        bool installed = false;
        try {
            install(t);
            installed = true;
        } catch (const std::exception& e) {
            // Tried again after the next listing.
            communityLog().info("update of " + t.name + " failed: " + e.what());
        }
        std::lock_guard lock(workers_->mutex);
        workers_->updating.erase(t.id);
        if (installed) {
            workers_->updatedVersions[t.id] = std::max(workers_->updatedVersions[t.id], t.version);
        }
    }
}

}  // namespace vantrel
