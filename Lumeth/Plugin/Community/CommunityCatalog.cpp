/*
 * Reads a community repository's catalogue over HTTP, downloads the files of one entry, and keeps
 * listings in memory for a while. Listings come from the index document first and from the
 * repository tree when the index gives nothing; both ways assemble their entries with the same
 * function and sort them by name. Requests go through getData, which caps the size and turns
 * network errors into CommunityError, the type that the fallback and the tree workers catch. The
 * catalogue methods do not consult the cache, so callers look there and store results themselves.
 */
#include "Lumeth/Plugin/Community/CommunityCatalog.hpp"

#include <algorithm>
#include <atomic>
#include <future>

#include "Lumeth/Plugin/Community/CommunityError.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Text/CaseFolding.hpp"

namespace vantrel {

namespace {

Logger communityLog() { return Logger("com.vantrel", "lumeth-community"); }

constexpr std::chrono::seconds kRequestTimeout{60};

std::chrono::system_clock::time_point now(const std::function<std::chrono::system_clock::time_point()>& clock) {
    return clock ? clock() : std::chrono::system_clock::now();
}

// Appends "t=<value>" to the address's query (or starts one).
std::string withCacheBuster(const std::string& url, long long value) {
    // An address ending in "?a=1" gets "&t=5", and one without a query gets "?t=5".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "t=" + std::to_string(value);
}

// Empty parts are dropped, so "a//b/" gives "a" and "b", and an empty path gives no parts.
std::vector<std::string> pathParts(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // When no slash is left, the minimum turns npos into the path's end; start then becomes
        // size + 1, which ends the loop.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

nlohmann::json parseDocument(const std::string& body, const std::string& what) {
    // With exceptions turned off, nlohmann::json returns a discarded value for bad syntax, which
    // becomes a CommunityError below so that callers can handle it like a failed request.
    nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded()) {
        throw CommunityError(CommunityError::Kind::document, "The community " + what + " is not valid JSON.", what);
    }
    return document;
}

// The array member `name` when it is an array made only of objects; nothing otherwise.
const nlohmann::json* arrayOfObjects(const nlohmann::json& document, const char* name) {
    if (!document.is_object()) return nullptr;
    const auto found = document.find(name);
    if (found == document.end() || !found->is_array()) return nullptr;
    for (const auto& element : *found) {
        // One element of another type rejects the whole array, so callers can call find on each
        // element without checking it.
        if (!element.is_object()) return nullptr;
    }
    // The pointer refers into the caller's document and is valid only while that document lives.
    return &*found;
}

bool isImageName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string extension = foldedCase(name.substr(dot + 1));
    return extension == "jpg" || extension == "jpeg" || extension == "png";
}

}  // namespace

// Names that compare equal without regard to case keep the order they had in the listing, because
// the sort is stable.
void CommunitySortEntries(std::vector<CommunityEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const CommunityEntry& a, const CommunityEntry& b) {
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
}

CommunityCatalog::CommunityCatalog(CommunityRepo repo, CommunityLimits limits, Clock clock)
    : repo_(std::move(repo)), limits_(limits), clock_(std::move(clock)) {}

std::string CommunityCatalog::getData(const std::string& url, std::size_t maxBytes) const {
    HttpRequest request;
    request.url = url;
    request.timeout = kRequestTimeout;
    std::string body;
    try {
        client_.stream(request, [&](std::string_view chunk) {
            // Checked before appending, so the body never grows past the limit; a file of exactly
            // maxBytes is accepted.
            if (body.size() + chunk.size() > maxBytes) {
                throw CommunityError(CommunityError::Kind::tooLarge,
                                     "A file of the community catalogue is larger than " +
                                         std::to_string(maxBytes / 1024) + " KB and was not read.",
                                     url);
            }
            body.append(chunk);
        });
    } catch (const NetError& e) {
        if (e.kind() == NetError::Kind::httpStatus) {
            throw CommunityError(CommunityError::Kind::httpStatus,
                                 "The community repository answered with HTTP " + std::to_string(e.httpStatus()) + ".",
                                 url);
        }
        throw CommunityError(CommunityError::Kind::network, e.what(), url + ": " + e.detail());
    }
    return body;
}

std::string CommunityCatalog::readImage(const std::string& url) const { return getData(url, limits_.imageBytes); }

std::vector<CommunityEntry> CommunityCatalog::fetchEntries(bool bustCache) const {
    try {
        auto entries = fetchFromIndex(bustCache);
        // An index that parses but yields no entries is treated like a failed one. Errors from the
        // tree listing are not caught here and reach the caller.
        if (!entries.empty()) return entries;
    } catch (const CommunityError&) {
        // Whatever went wrong with the index, the tree listing still tells the truth.
    }
    return fetchFromTree();
}

std::vector<CommunityEntry> CommunityCatalog::fetchFromIndex(bool bustCache) const {
    std::string url = repo_.rawURL(repo_.catalogFolder + "/index.json");
    if (bustCache) {
        // The stamp is in whole seconds, so two refreshes within the same second ask for the same
        // address.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now(clock_).time_since_epoch()).count();
        url = withCacheBuster(url, seconds);
    }
    const nlohmann::json index = parseDocument(getData(url, limits_.listingBytes), "catalogue index");
    std::vector<CommunityEntry> entries;
    const nlohmann::json* elements = arrayOfObjects(index, "entries");
    if (!elements) return entries;
    for (const auto& element : *elements) {
        const auto uuid = element.find("uuid"), folder = element.find("folder"), metadata = element.find("metadata");
        // An unusable element is skipped alone instead of failing the index, which would send
        // fetchEntries to the tree with its request per entry.
        if (uuid == element.end() || !uuid->is_string() || folder == element.end() || !folder->is_string() ||
            metadata == element.end() || !metadata->is_object()) {
            continue;
        }
        // A member that is no file name is skipped; the entry keeps the others.
        std::vector<std::string> files;
        if (const auto listed = element.find("files"); listed != element.end() && listed->is_array()) {
            for (const auto& file : *listed) {
                if (file.is_string()) {
                    files.push_back(file.get<std::string>());
                } else {
                    communityLog().error("the catalogue entry \"" + uuid->get<std::string>() +
                                         "\" lists a " + file.type_name() + " among its files; it is skipped");
                }
            }
        }
        if (auto entry = CommunityAssembleEntry(repo_, uuid->get<std::string>(), folder->get<std::string>(), *metadata,
                                                files, CommunityFileSource::index)) {
            entries.push_back(std::move(*entry));
        }
    }
    CommunitySortEntries(entries);
    return entries;
}

std::vector<CommunityEntry> CommunityCatalog::fetchFromTree() const {
    const nlohmann::json listing = parseDocument(getData(repo_.treesURL(), limits_.listingBytes), "tree listing");
    std::vector<CommunityEntry> entries;
    const nlohmann::json* tree = arrayOfObjects(listing, "tree");
    if (!tree) return entries;
    const std::string prefix = repo_.catalogFolder + "/";
    // Holds the keys in order of first appearance, which the map would lose; a key's position here
    // is also its slot in the results.
    std::vector<std::string> keys;
    std::map<std::string, std::vector<std::string>> pathsOfKey;
    for (const auto& item : *tree) {
        const auto type = item.find("type"), path = item.find("path");
        // Only files count; folders are listed as items of their own and would add paths that
        // cannot be downloaded.
        if (type == item.end() || *type != "blob" || path == item.end() || !path->is_string()) continue;
        const std::string& full = path->get_ref<const std::string&>();
        if (full.compare(0, prefix.size(), prefix) != 0) continue;
        // With a catalogue folder "c", the path "c/id1/Glow/metadata.json" gives the parts "id1",
        // "Glow" and "metadata.json", and is filed under "id1".
        const auto parts = pathParts(std::string_view(full).substr(prefix.size()));
        if (parts.empty()) continue;
        auto [found, added] = pathsOfKey.try_emplace(parts.front());
        if (added) keys.push_back(parts.front());
        found->second.push_back(full);
    }
    // Each entry's metadata is one request; a few run at once, however large the catalogue.
    std::vector<std::optional<CommunityEntry>> found(keys.size());
    // The counter hands each index to exactly one worker, so each result slot has a single writer
    // and needs no lock.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < keys.size(); i = next++) {
            try {
                found[i] = entryFromTree(keys[i], pathsOfKey[keys[i]]);
            } catch (const CommunityError&) {
                // An entry that cannot be read is left out; the others still count.
            }
        }
    };
    // Declared after the state the workers use by reference: futures from std::async wait when
    // destroyed, so that state outlives the threads even if an exception leaves this function
    // early.
    std::vector<std::future<void>> workers;
    // A limit of 0 still gives one worker, and there are never more workers than keys: a limit of
    // 4 with 3 keys starts 3, and an empty listing starts none.
    const std::size_t count = std::min(std::max<std::size_t>(1, limits_.parallelRequests), keys.size());
    for (std::size_t i = 0; i < count; ++i) workers.push_back(std::async(std::launch::async, work));
    // Waits for the worker and rethrows anything it threw other than a CommunityError.
    for (auto& worker : workers) worker.get();
    for (auto& entry : found) {
        if (entry) entries.push_back(std::move(*entry));
    }
    CommunitySortEntries(entries);
    return entries;
}

std::optional<CommunityEntry> CommunityCatalog::entryFromTree(const std::string& key,
                                                              const std::vector<std::string>& paths) const {
    if (!CommunityIsPlainName(key)) return std::nullopt;
    const std::string idPrefix = repo_.catalogFolder + "/" + key + "/";
    std::string folder;
    for (const std::string& path : paths) {
        // A file lying directly in the catalogue folder has its own name as key and no path below
        // it, so no folder is found and it is dropped without a request.
        if (path.compare(0, idPrefix.size(), idPrefix) != 0) continue;
        const auto parts = pathParts(std::string_view(path).substr(idPrefix.size()));
        if (!parts.empty()) {
            // The first path below the key decides the folder; later paths cannot change it.
            folder = parts.front();
            break;
        }
    }
    if (folder.empty() || !CommunityIsPlainName(folder)) return std::nullopt;
    // A failed request or invalid JSON throws CommunityError, which the worker in fetchFromTree
    // catches to leave out this entry alone.
    const nlohmann::json metadata = parseDocument(
        getData(repo_.rawURL(idPrefix + folder + "/metadata.json"), limits_.metadataBytes), "entry metadata");
    return CommunityAssembleEntry(repo_, key, folder, metadata, paths, CommunityFileSource::tree);
}

// The result is all or nothing: a bad name, a failed request or an exceeded limit throws, and the
// files read so far are discarded.
std::map<std::string, std::string> CommunityCatalog::downloadFiles(const CommunityEntry& entry) const {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now(clock_).time_since_epoch()).count();
    std::map<std::string, std::string> files;
    std::size_t total = 0;
    for (const CommunityFile& file : entry.files) {
        if (file.name == "metadata.json") continue;
        if (!CommunityIsPlainName(file.name)) {
            throw CommunityError(CommunityError::Kind::invalidName,
                                 "The community entry names a file outside its folder and was not downloaded.",
                                 file.name);
        }
        // The file's own limit is cut to what is left of the entry's. With 1000 bytes for the
        // entry and 800 already read, a file allowed 400 may take only 200. This keeps the total
        // within the entry's limit, so the unsigned subtraction cannot wrap.
        const std::size_t limit =
            std::min(isImageName(file.name) ? limits_.imageBytes : limits_.sourceBytes, limits_.entryBytes - total);
        std::string bytes = getData(withCacheBuster(file.downloadURL, milliseconds), limit);
        total += bytes.size();
        files[file.name] = std::move(bytes);
    }
    return files;
}

CommunityCache& CommunityCache::shared() {
    static CommunityCache cache;
    return cache;
}

CommunityCache::CommunityCache(Clock clock) : clock_(std::move(clock)) {}

std::optional<std::vector<CommunityEntry>> CommunityCache::entries(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = store_.find(key);
    if (found == store_.end()) return std::nullopt;
    // An age of exactly kFreshFor already counts as stale. The old listing stays stored until
    // setEntries replaces it.
    if (now(clock_) - found->second.fetched >= kFreshFor) return std::nullopt;
    // Returns a copy made under the lock, so a later setEntries cannot change what the caller
    // holds.
    return found->second.entries;
}

void CommunityCache::setEntries(std::vector<CommunityEntry> entries, const std::string& key) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier listing for the key and restarts its age from now.
    store_[key] = {now(clock_), std::move(entries)};
}

}  // namespace vantrel
