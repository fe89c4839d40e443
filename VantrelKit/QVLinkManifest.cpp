/*
 * Writes an effect instance's link manifest as a JSON file in the app-group container and reads
 * manifests back for others. A publisher compares signatures to see whether a write is due,
 * collects names and lanes from its source and hands them to QVLinkWriteManifest. Readers come
 * through QVLinkBus, whose cache is keyed by path and checked against file time and size.
 * Process-wide maps count the publishers under a UUID and hold the identity of the file last
 * written, which lets the last publisher remove its own files. The first successful publish into a
 * container also prunes what ended processes left.
 */
#include "VantrelKit/QVLinkManifest.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

constexpr int kManifestVersion = 1;
// The cache keeps at most this many manifests, and manifests of at most this many file bytes.
constexpr std::size_t kMaxCachedManifests = 256;
constexpr std::uintmax_t kMaxCachedManifestBytes = 256u << 20;
// Manifests that name no writer, from before manifests did, are taken for stale after a day.
constexpr auto kUnattributedManifestLifetime = std::chrono::hours(24);
// A manifest's head, which holds its writer.
constexpr std::size_t kManifestHeadBytes = 4096;

// Readers run for every linked lane of every sample, so only the writer creates the folder.
std::optional<std::filesystem::path> manifestPath(std::string_view uuid, bool createFolder) {
    // Checked first because the UUID becomes part of a file name: with neither "/" nor "."
    // allowed, the path cannot leave the folder.
    if (!QVLinkIsValidUUID(uuid)) return std::nullopt;
    std::optional<std::filesystem::path> folder;
    if (createFolder) {
        folder = QVLinkManifestFolder();
    } else if (auto container = appGroupContainer(kQVLinkAppGroupIdentifier)) {
        // Must name the same place as QVLinkManifestFolder. When the folder does not exist yet,
        // the later file lookup simply finds nothing.
        folder = *container / "Links" / "Manifests";
    }
    if (!folder) return std::nullopt;
    return *folder / (std::string(uuid) + ".json");
}

// A "." is refused, so in "<UUID>.<layer>.jpg" the first dot ends the UUID and the second ends the
// layer ID.
bool isPlainLayerID(std::string_view layerID) {
    return !layerID.empty() && layerID.size() <= 128 && std::all_of(layerID.begin(), layerID.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
}

// The instance's thumbnail, or with a layer ID that layer's.
std::optional<std::filesystem::path> thumbnailPath(std::string_view uuid, std::string_view layerID = {}) {
    if (!QVLinkIsValidUUID(uuid)) return std::nullopt;
    // An empty layer ID is no error: it selects the instance's own thumbnail. "AB-1" alone gives
    // "AB-1.jpg", and with layer "2" it gives "AB-1.2.jpg".
    if (!layerID.empty() && !isPlainLayerID(layerID)) return std::nullopt;
    auto container = appGroupContainer(kQVLinkAppGroupIdentifier);
    if (!container) return std::nullopt;
    std::string name(uuid);
    if (!layerID.empty()) name += "." + std::string(layerID);
    return *container / "Links" / "Thumbnails" / (name + ".jpg");
}

// Equal time and size are taken to mean equal contents, both when the cache decides whether to
// parse again and when an ending publisher decides whether the file is still its own.
struct FileIdentity {
    std::filesystem::file_time_type modified{};
    std::uintmax_t sizeBytes = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Uses the error-code overloads, so a file that is missing, or vanishes between the two calls,
// gives nothing instead of an exception.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    std::error_code error;
    FileIdentity identity;
    identity.modified = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    identity.sizeBytes = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return identity;
}

// A manifest file as last read: its parse, or null for one that cannot be read (too large, not a
// manifest), so it is not read again until it changes.
struct CachedManifest {
    // The size in here is also what the entry counts for in cachedBytes().
    FileIdentity identity;
    std::shared_ptr<const QVLinkManifest> manifest;
};

// Guards cache() and cachedBytes() together. Both are touched with it held, so the total stays the
// sum of the entries' sizes.
std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, CachedManifest>& cache() {
    static std::map<std::string, CachedManifest> entries;
    return entries;
}

std::uintmax_t& cachedBytes() {
    static std::uintmax_t bytes = 0;
    return bytes;
}

// Takes the cache lock itself, so the caller must not hold it: the mutex is not recursive.
void remember(const std::filesystem::path& path, const FileIdentity& identity,
              std::shared_ptr<const QVLinkManifest> manifest) {
    std::lock_guard lock(cacheMutex());
    auto& entries = cache();
    // The old entry for this path goes first, with its bytes, so a rewritten manifest is not
    // counted twice against the limits.
    if (auto found = entries.find(path.string()); found != entries.end()) {
        cachedBytes() -= found->second.identity.sizeBytes;
        entries.erase(found);
    }
    // Empties the whole cache instead of choosing one entry to drop. Four manifests of 64 MiB make
    // exactly 256 MiB and stay; one more non-empty file clears them and is stored alone. Callers
    // still holding a manifest keep it alive through their shared pointer.
    if (entries.size() >= kMaxCachedManifests || cachedBytes() + identity.sizeBytes > kMaxCachedManifestBytes) {
        entries.clear();
        cachedBytes() = 0;
    }
    entries[path.string()] = CachedManifest{identity, std::move(manifest)};
    cachedBytes() += identity.sizeBytes;
}

std::shared_ptr<const QVLinkManifest> readManifest(const std::filesystem::path& path, std::string_view uuid) {
    // Taken before the file is read. If the file is replaced in between, the new contents are
    // stored under the old identity, the next call sees a mismatch and reads again. Taken
    // afterwards, old contents could be stored under the new identity and stay.
    const auto identity = identityOf(path);
    if (!identity) return nullptr;
    {
        std::lock_guard lock(cacheMutex());
        auto found = cache().find(path.string());
        // A hit may return null, the remembered answer for a file that could not be used.
        if (found != cache().end() && found->second.identity == *identity) return found->second.manifest;
    }
    // The file is read outside the lock; two readers may parse it at once and the later store wins.
    // Manifests come from other programs: only regular files, and only up to the limit.
    const std::optional<FilePrefix> text = readRegularFilePrefix(path, kQVLinkManifestMaxSizeBytes);
    // Nothing is remembered here, so a file that could not be read at all is tried again on the
    // next call.
    if (!text) return nullptr;
    if (text->truncated) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     "Link manifest not read: more than %zu bytes (%s)", kQVLinkManifestMaxSizeBytes,
                                     path.filename().c_str());
        remember(path, *identity, nullptr);
        return nullptr;
    }
    auto parsed = QVLinkManifestFromJSON(text->bytes);
    // A manifest must describe the instance its file is named after.
    if (!parsed || parsed->uuid != uuid) {
        remember(path, *identity, nullptr);
        return nullptr;
    }
    // Const and shared, so the cache and several threads can use one parse without copying its
    // lanes.
    auto manifest = std::make_shared<const QVLinkManifest>(std::move(*parsed));
    remember(path, *identity, manifest);
    return manifest;
}

// The writer a manifest's head names, read without the rest of it; nothing when the head names
// none before the lanes begin.
std::optional<ProcessInfo::Identity> writerOfHead(std::string_view head) {
    // Only the top-level "writer" object is taken; parsing stops at its end or at the "timeline".
    struct WriterHandler : nlohmann::json::json_sax_t {
        // Counts open objects, the manifest itself being 1. In {"uuid":"A","writer":{"pid":42}}
        // the writer's brace raises it to 2, where "pid" is taken; an object nested inside the
        // writer is at 3 and its values are passed over.
        int depth = 0;
        bool inWriter = false;
        std::string currentKey;
        std::optional<std::int64_t> pid;
        std::string started;
        bool done = false;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t value) override { return take(value); }
        bool number_unsigned(number_unsigned_t value) override {
            // The parser reports non-negative integers here, so an ordinary pid arrives this way.
            // Values above INT64_MAX are capped before the cast, which keeps them positive until
            // the range check refuses them.
            return take(static_cast<std::int64_t>(std::min<number_unsigned_t>(value, INT64_MAX)));
        }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t& value) override {
            if (inWriter && depth == 2 && currentKey == "started") started = value;
            return true;
        }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override {
            ++depth;
            if (depth == 2 && currentKey == "writer") inWriter = true;
            return true;
        }
        bool end_object() override {
            if (inWriter && depth == 2) {
                done = true;
                // Returning false is how a handler ends the parse; done tells this stop from a
                // failure.
                return false;
            }
            --depth;
            return true;
        }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool key(string_t& value) override {
            currentKey = value;
            return !(depth == 1 && currentKey == "timeline");
        }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
        bool take(std::int64_t value) {
            if (inWriter && depth == 2 && currentKey == "pid") pid = value;
            return true;
        }
    } handler;
    nlohmann::json::sax_parse(head, &handler, nlohmann::json::input_format_t::json, false);
    // The result of sax_parse is not consulted, because stopping early makes it false even when
    // the writer was found. A writer object cut off by the end of the head leaves done unset and
    // counts as no writer, and so does a pid outside 1 to INT32_MAX.
    if (!handler.done || !handler.pid || *handler.pid <= 0 || *handler.pid > INT32_MAX) return std::nullopt;
    return ProcessInfo::Identity{static_cast<std::int32_t>(*handler.pid), handler.started};
}

// Removes an instance's manifest and its thumbnails ("<UUID>.jpg", "<UUID>.<layer>.jpg").
void removeInstanceFiles(const std::filesystem::path& linksFolder, const std::string& uuid) {
    std::error_code error;
    // A file already gone is no error, and a failed removal does not keep the thumbnails from
    // being tried.
    std::filesystem::remove(linksFolder / "Manifests" / (uuid + ".json"), error);
    for (const auto& entry : std::filesystem::directory_iterator(linksFolder / "Thumbnails", error)) {
        const std::string name = entry.path().filename().string();
        // The dot belongs to the prefix: without it, removing "AB" would also take "ABC.jpg". A
        // valid UUID holds no dot, so "AB." cannot begin another instance's file.
        if (name == uuid + ".jpg" || (name.starts_with(uuid + ".") && name.ends_with(".jpg"))) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

// The UUIDs that live publishers of this process publish under, with how many publish each.
std::mutex& publishersMutex() {
    // Guards livePublishers() and writtenIdentities(). Code that also needs a publisher's mutex_
    // takes that one first; the reverse order could deadlock.
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, int>& livePublishers() {
    static std::map<std::string, int> publishers;
    return publishers;
}
// The identity of each manifest this process last wrote, to tell a later rewrite by another.
std::map<std::string, FileIdentity>& writtenIdentities() {
    // Keyed by UUID. QVLinkWriteManifest sets the entry, and the destructor of the UUID's last
    // publisher takes it out.
    static std::map<std::string, FileIdentity> identities;
    return identities;
}

}  // namespace

const QVLane* QVLinkManifest::laneWithKey(std::string_view key) const {
    // The pointer leads into lanes, so it holds only while the manifest lives and its lanes are
    // unchanged; a caller with a shared manifest must keep the shared pointer meanwhile.
    for (const QVLane& lane : lanes) {
        if (lane.key == key) return &lane;
    }
    return nullptr;
}

bool QVLinkIsValidUUID(std::string_view uuid) {
    if (uuid.empty() || uuid.size() > 64) return false;
    return std::all_of(uuid.begin(), uuid.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
}

std::optional<std::filesystem::path> QVLinkManifestFolder() {
    auto container = appGroupContainer(kQVLinkAppGroupIdentifier);
    if (!container) return std::nullopt;
    std::filesystem::path folder = *container / "Links" / "Manifests";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}

std::string QVLinkManifestToJSON(const QVLinkManifest& manifest) {
    QVTimeline timeline;
    timeline.lanes = manifest.lanes;
    // In this order: the writer comes before the lanes, so a pruner reads it from the head alone.
    nlohmann::ordered_json object;
    // The default json type sorts its keys, which would put "timeline" ahead of "writer", and
    // writerOfHead gives up at "timeline".
    object["version"] = kManifestVersion;
    object["uuid"] = manifest.uuid;
    if (manifest.writer) {
        object["writer"] = {{"pid", manifest.writer->processID}, {"started", manifest.writer->startTime}};
    }
    object["effectName"] = manifest.effectName;
    object["displayName"] = manifest.displayName;
    // JSON has no NaN or infinity, so such a time is written as 0 and the field stays a number.
    object["clipStartSec"] = std::isfinite(manifest.clipStartSec) ? manifest.clipStartSec : 0.0;
    object["clipDurSec"] = std::isfinite(manifest.clipDurSec) ? manifest.clipDurSec : 0.0;
    object["timeline"] = nlohmann::ordered_json::parse(QVTimeline::jsonFromTimeline(timeline));
    return object.dump();
}

std::optional<QVLinkManifest> QVLinkManifestFromJSON(std::string_view json) {
    // With exceptions turned off, broken text yields a discarded value, which is not an object and
    // fails the next test.
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    const auto version = object.find("version");
    if (version == object.end() || !version->is_number_integer() || version->get<int>() != kManifestVersion) {
        return std::nullopt;
    }
    // A missing or wrongly typed field does not raise an error: text reads as empty and numbers as
    // 0. For the UUID that means refusal, since an empty one is not valid.
    auto text = [&](const char* key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    auto number = [&](const char* key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
    };
    QVLinkManifest manifest;
    manifest.uuid = text("uuid");
    if (!QVLinkIsValidUUID(manifest.uuid)) return std::nullopt;
    manifest.effectName = text("effectName");
    manifest.displayName = text("displayName");
    manifest.clipStartSec = number("clipStartSec");
    manifest.clipDurSec = number("clipDurSec");
    if (const auto writer = object.find("writer"); writer != object.end() && writer->is_object()) {
        const auto pid = writer->find("pid");
        const auto started = writer->find("started");
        // A pid out of range drops the writer but keeps the manifest. A missing start time becomes
        // empty text.
        if (pid != writer->end() && pid->is_number_integer() && pid->get<std::int64_t>() > 0 &&
            pid->get<std::int64_t>() <= INT32_MAX) {
            manifest.writer = ProcessInfo::Identity{static_cast<std::int32_t>(pid->get<std::int64_t>()),
                                                    started != writer->end() && started->is_string()
                                                        ? started->get<std::string>()
                                                        : std::string()};
        }
    }
    // The timeline parser takes text, so the object is dumped again for it. A timeline that does
    // not parse leaves a valid manifest without lanes.
    if (const auto found = object.find("timeline"); found != object.end() && found->is_object()) {
        if (auto timeline = QVTimeline::timelineFromJSON(found->dump())) manifest.lanes = std::move(timeline->lanes);
    }
    return manifest;
}

bool QVLinkWriteManifest(const QVLinkManifest& manifest, std::size_t maxSizeBytes) {
    const auto path = manifestPath(manifest.uuid, true);
    if (!path) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "Link manifest not written: no place for it");
        return false;
    }
    QVLinkManifest written = manifest;
    // Replaces whatever writer the caller's manifest carried, because pruning judges the file by
    // whether this process still runs.
    written.writer = ProcessInfo::currentProcess();
    std::string text = QVLinkManifestToJSON(written);
    if (text.size() > maxSizeBytes) {
        // No reader would take it; the clip timing still serves the instance's own views.
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     "Link manifest written without its lanes: %zu bytes is more than %zu",
                                     text.size(), maxSizeBytes);
        written.lanes.clear();
        text = QVLinkManifestToJSON(written);
    }
    try {
        writeFileAtomically(*path, text);
    } catch (const std::exception& error) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, std::string("Link manifest not written: ") + error.what());
        return false;
    }
    // Recorded after the write, for the destructor to compare with. When the lookup fails, the
    // write still counts as done.
    if (const auto identity = identityOf(*path)) {
        std::lock_guard lock(publishersMutex());
        writtenIdentities()[manifest.uuid] = *identity;
    }
    return true;
}

std::size_t QVLinkPruneStaleManifests() {
    const auto container = appGroupContainer(kQVLinkAppGroupIdentifier);
    if (!container) return 0;
    const std::filesystem::path links = *container / "Links";
    // Names are collected first and their files removed after the loop, so the folder is not
    // changed while it is listed.
    std::vector<std::string> stale;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(links / "Manifests", error)) {
        if (entry.path().extension() != ".json") continue;
        const std::string uuid = entry.path().stem().string();
        if (!QVLinkIsValidUUID(uuid)) continue;
        {
            // Held for this lookup alone, so publishers do not wait while manifest heads are read.
            std::lock_guard lock(publishersMutex());
            if (livePublishers().contains(uuid)) continue;
        }
        const std::optional<FilePrefix> head = readRegularFilePrefix(entry.path(), kManifestHeadBytes);
        if (!head) continue;
        // A named writer settles the matter: while it runs, the manifest stays however old it is.
        // The age rule below is for heads without a usable writer.
        if (const std::optional<ProcessInfo::Identity> writer = writerOfHead(head->bytes)) {
            if (!ProcessInfo::isRunning(*writer)) stale.push_back(uuid);
            continue;
        }
        std::error_code timeError;
        const auto modified = std::filesystem::last_write_time(entry.path(), timeError);
        // Last written 25 hours ago, a manifest is stale; 23 hours ago, it stays. A time in the
        // future gives a negative age and keeps the file, as does a time that cannot be read.
        if (!timeError && std::filesystem::file_time_type::clock::now() - modified > kUnattributedManifestLifetime)
            stale.push_back(uuid);
    }
    for (const std::string& uuid : stale) removeInstanceFiles(links, uuid);
    return stale.size();
}

bool QVLinkBus::writeThumbnailJPEG(std::string_view jpeg, std::string_view uuid) {
    return writeThumbnailJPEG(jpeg, uuid, {});
}

std::optional<std::string> QVLinkBus::thumbnailJPEGForUUID(std::string_view uuid) {
    return thumbnailJPEGForUUID(uuid, {});
}

bool QVLinkBus::writeThumbnailJPEG(std::string_view jpeg, std::string_view uuid, std::string_view layerID) {
    const auto path = thumbnailPath(uuid, layerID);
    if (!path || jpeg.empty()) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     "Link thumbnail not written: no instance, no usable layer ID or no image");
        return false;
    }
    try {
        // QVLinkManifestFolder creates just the manifests' folder, so this one is made here. The
        // throwing overload lets the catch below report either step.
        std::filesystem::create_directories(path->parent_path());
        writeFileAtomically(*path, jpeg);
    } catch (const std::exception& error) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, std::string("Link thumbnail not written: ") + error.what());
        return false;
    }
    return true;
}

std::optional<std::string> QVLinkBus::thumbnailJPEGForUUID(std::string_view uuid, std::string_view layerID) {
    const auto path = thumbnailPath(uuid, layerID);
    if (!path) return std::nullopt;
    // Read from disk on each call; the manifest cache plays no part here.
    std::ifstream file(*path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::shared_ptr<const QVLinkManifest> QVLinkBus::manifestForUUID(std::string_view uuid) {
    const auto path = manifestPath(uuid, false);
    if (!path) return nullptr;
    return readManifest(*path, uuid);
}

std::vector<std::shared_ptr<const QVLinkManifest>> QVLinkBus::allManifests() {
    std::vector<std::shared_ptr<const QVLinkManifest>> manifests;
    const auto folder = QVLinkManifestFolder();
    if (!folder) return manifests;
    std::vector<std::string> uuids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
        if (entry.path().extension() != ".json") continue;
        std::string uuid = entry.path().stem().string();
        if (QVLinkIsValidUUID(uuid)) uuids.push_back(std::move(uuid));
    }
    // Directory listings come in no particular order; sorting gives callers a stable one.
    std::sort(uuids.begin(), uuids.end());
    for (const std::string& uuid : uuids) {
        // Builds the same path as manifestPath, so both lookups share cache entries. A file that
        // does not parse, or names another UUID inside, is left out.
        if (auto manifest = readManifest(*folder / (uuid + ".json"), uuid)) manifests.push_back(std::move(manifest));
    }
    return manifests;
}

std::uint64_t QVLinkBus::changeStampForLink(std::string_view sourceName) {
    // Without a dot, find returns npos and the whole name is taken, so a bare UUID works as well
    // as "UUID.key".
    const std::string_view uuid = sourceName.substr(0, sourceName.find('.'));
    const auto path = manifestPath(uuid, false);
    if (!path) return 0;
    // Looks at time and size without opening the file, so a manifest that would not parse still
    // has a stamp.
    const auto identity = identityOf(*path);
    if (!identity) return 0;
    std::uint64_t stamp = 0xcbf29ce484222325ull;
    for (std::uint64_t part : {static_cast<std::uint64_t>(identity->modified.time_since_epoch().count()),
                               static_cast<std::uint64_t>(identity->sizeBytes)}) {
        stamp = (stamp ^ part) * 0x100000001b3ull;
    }
    // 0 is reserved for "no manifest", so a result that happens to be 0 is moved to 1.
    return stamp == 0 ? 1 : stamp;
}

QVLinkManifestPublisher::QVLinkManifestPublisher(const FxAPIManager* apiManager) : apiManager_(apiManager) {}

QVLinkManifestPublisher::~QVLinkManifestPublisher() {
    // Still empty when no write succeeded, and then there is nothing to count down or remove.
    if (publishedUUID_.empty()) return;
    std::optional<FileIdentity> written;
    {
        std::lock_guard lock(publishersMutex());
        auto found = livePublishers().find(publishedUUID_);
        // With two publishers under one UUID, the first to end lowers the count from 2 to 1 and
        // leaves the files; the second reaches 0 and goes on to remove them.
        if (found != livePublishers().end() && --found->second > 0) return;
        livePublishers().erase(publishedUUID_);
        if (auto identity = writtenIdentities().find(publishedUUID_); identity != writtenIdentities().end()) {
            written = identity->second;
            writtenIdentities().erase(identity);
        }
    }
    // The lock is released by now, so the file work does not hold up other publishers.
    const auto path = manifestPath(publishedUUID_, false);
    const auto container = appGroupContainer(kQVLinkAppGroupIdentifier);
    // A manifest rewritten since by someone else is theirs now.
    if (!path || !container || !written || identityOf(*path) != written) return;
    removeInstanceFiles(*container / "Links", publishedUUID_);
}

bool QVLinkManifestPublisher::shouldPublishLinkManifestForSignature(const std::string& signature) {
    std::lock_guard lock(mutex_);
    // Before the first successful write writtenSignature_ holds nothing, which differs even from
    // an empty signature, so that first request gets true.
    if (writtenSignature_ == signature) return false;
    pendingSignature_ = signature;
    return true;
}

bool QVLinkManifestPublisher::writeLinkManifestWithClipStartSec(QVLinkManifestSource& source, double clipStartSec,
                                                                double durationSec) {
    QVLinkManifest manifest;
    manifest.uuid = QVInstanceUUIDForAPI(apiManager_);
    manifest.effectName = source.linkManifestEffectName();
    manifest.displayName = source.linkManifestDisplayName();
    manifest.clipStartSec = clipStartSec;
    manifest.clipDurSec = durationSec;
    if (auto lanes = source.linkableLanesForManifest()) manifest.lanes = *lanes;
    // Leaves before the bookkeeping below, so the signature stays unwritten and the next request
    // for it gets true again.
    if (!QVLinkWriteManifest(manifest)) return false;
    {
        std::lock_guard lock(mutex_);
        // A write with no pending signature leaves the last written one in place.
        if (pendingSignature_) writtenSignature_ = std::move(pendingSignature_);
        pendingSignature_.reset();
        // A publisher counts once per UUID however often it writes, because its destructor gives
        // back a single count. If the UUID has changed since the last write, the count moves to
        // the new one.
        if (publishedUUID_ != manifest.uuid) {
            std::lock_guard publishers(publishersMutex());
            if (!publishedUUID_.empty() && --livePublishers()[publishedUUID_] <= 0) livePublishers().erase(publishedUUID_);
            ++livePublishers()[manifest.uuid];
            publishedUUID_ = manifest.uuid;
        }
    }
    // Once a process publishes, what ended processes left behind goes: once per container.
    static std::mutex prunedMutex;
    static std::set<std::string> prunedContainers;
    // Comes after the UUID was entered in livePublishers(), so the pruning passes over the
    // manifest just written.
    if (const auto container = appGroupContainer(kQVLinkAppGroupIdentifier)) {
        bool first = false;
        {
            std::lock_guard lock(prunedMutex);
            first = prunedContainers.insert(container->string()).second;
        }
        // Runs outside prunedMutex, so other publishers need not wait for the folder scan.
        if (first) QVLinkPruneStaleManifests();
    }
    return true;
}

}  // namespace vantrel
