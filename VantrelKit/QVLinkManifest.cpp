#include "VantrelKit/QVLinkManifest.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

constexpr int kManifestVersion = 1;
constexpr std::size_t kMaxCachedManifests = 256;

// Readers run for every linked lane of every sample, so only the writer creates the folder.
std::optional<std::filesystem::path> manifestPath(std::string_view uuid, bool createFolder) {
    if (!QVLinkIsValidUUID(uuid)) return std::nullopt;
    std::optional<std::filesystem::path> folder;
    if (createFolder) {
        folder = QVLinkManifestFolder();
    } else if (auto container = appGroupContainer(kQVLinkAppGroupIdentifier)) {
        folder = *container / "Links" / "Manifests";
    }
    if (!folder) return std::nullopt;
    return *folder / (std::string(uuid) + ".json");
}

bool isPlainLayerID(std::string_view layerID) {
    return !layerID.empty() && layerID.size() <= 128 && std::all_of(layerID.begin(), layerID.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
}

// The instance's thumbnail, or with a layer ID that layer's.
std::optional<std::filesystem::path> thumbnailPath(std::string_view uuid, std::string_view layerID = {}) {
    if (!QVLinkIsValidUUID(uuid)) return std::nullopt;
    if (!layerID.empty() && !isPlainLayerID(layerID)) return std::nullopt;
    auto container = appGroupContainer(kQVLinkAppGroupIdentifier);
    if (!container) return std::nullopt;
    std::string name(uuid);
    if (!layerID.empty()) name += "." + std::string(layerID);
    return *container / "Links" / "Thumbnails" / (name + ".jpg");
}

struct FileIdentity {
    std::filesystem::file_time_type modified{};
    std::uintmax_t sizeBytes = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    std::error_code error;
    FileIdentity identity;
    identity.modified = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    identity.sizeBytes = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return identity;
}

struct CachedManifest {
    FileIdentity identity;
    std::shared_ptr<const QVLinkManifest> manifest;
};

std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, CachedManifest>& cache() {
    static std::map<std::string, CachedManifest> entries;
    return entries;
}

std::shared_ptr<const QVLinkManifest> readManifest(const std::filesystem::path& path, std::string_view uuid) {
    const auto identity = identityOf(path);
    if (!identity) return nullptr;
    {
        std::lock_guard lock(cacheMutex());
        auto found = cache().find(path.string());
        if (found != cache().end() && found->second.identity == *identity) return found->second.manifest;
    }
    // The file is read outside the lock; two readers may parse it at once and the later store wins.
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return nullptr;
    std::ostringstream text;
    text << stream.rdbuf();
    auto parsed = QVLinkManifestFromJSON(text.str());
    // A manifest must describe the instance its file is named after.
    if (!parsed || parsed->uuid != uuid) return nullptr;
    auto manifest = std::make_shared<const QVLinkManifest>(std::move(*parsed));
    std::lock_guard lock(cacheMutex());
    if (cache().size() >= kMaxCachedManifests) cache().clear();
    cache()[path.string()] = CachedManifest{*identity, manifest};
    return manifest;
}

}  // namespace

const QVLane* QVLinkManifest::laneWithKey(std::string_view key) const {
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
    nlohmann::json object = {
        {"version", kManifestVersion},
        {"uuid", manifest.uuid},
        {"effectName", manifest.effectName},
        {"displayName", manifest.displayName},
        {"clipStartSec", std::isfinite(manifest.clipStartSec) ? manifest.clipStartSec : 0.0},
        {"clipDurSec", std::isfinite(manifest.clipDurSec) ? manifest.clipDurSec : 0.0},
        {"timeline", nlohmann::json::parse(QVTimeline::jsonFromTimeline(timeline))},
    };
    return object.dump();
}

std::optional<QVLinkManifest> QVLinkManifestFromJSON(std::string_view json) {
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    const auto version = object.find("version");
    if (version == object.end() || !version->is_number_integer() || version->get<int>() != kManifestVersion) {
        return std::nullopt;
    }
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
    if (const auto found = object.find("timeline"); found != object.end() && found->is_object()) {
        if (auto timeline = QVTimeline::timelineFromJSON(found->dump())) manifest.lanes = std::move(timeline->lanes);
    }
    return manifest;
}

bool QVLinkWriteManifest(const QVLinkManifest& manifest) {
    const auto path = manifestPath(manifest.uuid, true);
    if (!path) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "Link manifest not written: no place for it");
        return false;
    }
    try {
        writeFileAtomically(*path, QVLinkManifestToJSON(manifest));
    } catch (const std::exception& error) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, std::string("Link manifest not written: ") + error.what());
        return false;
    }
    return true;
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
    std::sort(uuids.begin(), uuids.end());
    for (const std::string& uuid : uuids) {
        if (auto manifest = readManifest(*folder / (uuid + ".json"), uuid)) manifests.push_back(std::move(manifest));
    }
    return manifests;
}

std::uint64_t QVLinkBus::changeStampForLink(std::string_view sourceName) {
    const std::string_view uuid = sourceName.substr(0, sourceName.find('.'));
    const auto path = manifestPath(uuid, false);
    if (!path) return 0;
    const auto identity = identityOf(*path);
    if (!identity) return 0;
    std::uint64_t stamp = 0xcbf29ce484222325ull;
    for (std::uint64_t part : {static_cast<std::uint64_t>(identity->modified.time_since_epoch().count()),
                               static_cast<std::uint64_t>(identity->sizeBytes)}) {
        stamp = (stamp ^ part) * 0x100000001b3ull;
    }
    return stamp == 0 ? 1 : stamp;
}

QVLinkManifestPublisher::QVLinkManifestPublisher(const FxAPIManager* apiManager) : apiManager_(apiManager) {}

bool QVLinkManifestPublisher::shouldPublishLinkManifestForSignature(const std::string& signature) {
    std::lock_guard lock(mutex_);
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
    if (!QVLinkWriteManifest(manifest)) return false;
    std::lock_guard lock(mutex_);
    if (pendingSignature_) writtenSignature_ = std::move(pendingSignature_);
    pendingSignature_.reset();
    return true;
}

}  // namespace vantrel
