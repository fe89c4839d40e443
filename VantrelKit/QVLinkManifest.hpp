#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVLane.hpp"

namespace vantrel {

// Link manifests: what one effect instance offers other instances (of any plug-in) to link their
// lanes to. Each instance publishes one manifest, a JSON file named after its UUID in the folder
// "Links/Manifests" of the app-group container "group.com.vantrel":
//   {"version": 1, "uuid": ..., "writer": {"pid": ..., "started": ...}, "effectName": ...,
//    "displayName": ..., "clipStartSec": seconds, "clipDurSec": seconds, "timeline": {"lanes": [...]}}
// where "timeline" is the timeline JSON of the linkable lanes and "writer" the process that wrote
// it (first, so it is read without the rest). A manifest is replaced whole and atomically, so a
// reader in another process sees the old or the new one. The clip start is on the project's time
// line, which is what lets a linking instance read a lane at the same project moment.
//
// Manifests come and go with their instances: one is removed when the instance that published it
// ends, and the first instance of a process to publish into a container removes those whose
// writing process has ended (and, written before manifests named their writer, those left
// unchanged for a day), with their thumbnails. No manifest beyond kQVLinkManifestMaxSizeBytes is
// read; one that would be larger is published without its lanes.

inline constexpr std::size_t kQVLinkManifestMaxSizeBytes = 64u << 20;

struct QVLinkManifest {
    std::string uuid;
    std::optional<ProcessInfo::Identity> writer;  // nothing in manifests of earlier versions
    std::string effectName;
    std::string displayName;
    double clipStartSec = 0.0;
    double clipDurSec = 0.0;
    std::vector<QVLane> lanes;

    // The first lane with exactly this key, or null.
    const QVLane* laneWithKey(std::string_view key) const;
};

inline constexpr const char* kQVLinkAppGroupIdentifier = "group.com.vantrel";

// Whether the text can name an instance in a file name: 1 to 64 ASCII letters, digits and "-".
// Link expressions come from project files and the AI, so a UUID is checked before it becomes a path.
bool QVLinkIsValidUUID(std::string_view uuid);

// The folder that holds the manifests, created when missing; nothing when the container cannot be
// made. Any thread.
std::optional<std::filesystem::path> QVLinkManifestFolder();

std::string QVLinkManifestToJSON(const QVLinkManifest& manifest);
// Nothing when the text is not a manifest of version 1 with a valid UUID.
std::optional<QVLinkManifest> QVLinkManifestFromJSON(std::string_view json);

// Writes the manifest atomically, naming this process its writer; one whose text would pass
// `maxSizeBytes` (what readers take) is written without its lanes (logged). False (logged) when the
// UUID is not valid or the file could not be written. Any thread.
bool QVLinkWriteManifest(const QVLinkManifest& manifest, std::size_t maxSizeBytes = kQVLinkManifestMaxSizeBytes);

// Removes the manifests of instances that cannot be running (their writing process has ended, or
// they name no writer and were last written more than a day ago) and their thumbnails; the
// number removed. Reads only the head of each manifest and nothing but regular files. Any thread.
std::size_t QVLinkPruneStaleManifests();

// The link bus: the published manifests as other instances see them. Reads are cached per file
// and re-read only when the file's modification time or size changed; any thread.
class QVLinkBus {
public:
    // The manifest of one instance; null for an invalid UUID, a missing or unreadable file.
    static std::shared_ptr<const QVLinkManifest> manifestForUUID(std::string_view uuid);
    // Every readable manifest, ordered by UUID.
    static std::vector<std::shared_ptr<const QVLinkManifest>> allManifests();
    // A number that changes whenever the manifest of the link source's instance ("UUID.laneKey")
    // is rewritten; 0 when it has none.
    static std::uint64_t changeStampForLink(std::string_view sourceName);

    // An instance's thumbnail (JPEG bytes), beside the manifests in "Links/Thumbnails/<UUID>.jpg",
    // replaced whole and atomically. False (logged) for an invalid UUID, no bytes or a failed write.
    static bool writeThumbnailJPEG(std::string_view jpeg, std::string_view uuid);
    // The thumbnail an instance published; nothing for an invalid UUID or a missing file.
    static std::optional<std::string> thumbnailJPEGForUUID(std::string_view uuid);
    // The same for one layer of an instance that has layers ("<UUID>.<layerID>.jpg"). A layer ID
    // is used only when it is 1 to 128 letters, digits, '-' or '_', so no ID leads out of the
    // folder; any other is refused (logged).
    static bool writeThumbnailJPEG(std::string_view jpeg, std::string_view uuid, std::string_view layerID);
    static std::optional<std::string> thumbnailJPEGForUUID(std::string_view uuid, std::string_view layerID);
};

// What a plug-in hands the manifest writer; the writer asks for it only when it writes.
class QVLinkManifestSource {
public:
    virtual ~QVLinkManifestSource() = default;
    // Null when the plug-in has nothing to offer now (the manifest is then written without lanes).
    virtual std::shared_ptr<const std::vector<QVLane>> linkableLanesForManifest() = 0;
    virtual std::string linkManifestEffectName() const = 0;
    virtual std::string linkManifestDisplayName() = 0;
};

// Publishes one instance's manifest and decides when it must be written again. The plug-in keeps
// one per instance. Thread-safe (one lock), so state requests on several host threads may share it.
class QVLinkManifestPublisher {
public:
    // The UUID comes from the instance's kit state (QVInstanceUUIDForAPI) when the manifest is
    // written; the manager must outlive the publisher.
    explicit QVLinkManifestPublisher(const FxAPIManager* apiManager);
    // The instance ends: its manifest and thumbnails are removed, unless another instance of this
    // process publishes under the same UUID or someone else has written the manifest since.
    ~QVLinkManifestPublisher();
    QVLinkManifestPublisher(const QVLinkManifestPublisher&) = delete;
    QVLinkManifestPublisher& operator=(const QVLinkManifestPublisher&) = delete;

    // True when the manifest has not been written for this signature yet. The signature is
    // remembered once a write after this call succeeded, so a failed write is tried again.
    bool shouldPublishLinkManifestForSignature(const std::string& signature);
    // Asks the source for its lanes and names and writes the manifest; false when it could not.
    bool writeLinkManifestWithClipStartSec(QVLinkManifestSource& source, double clipStartSec, double durationSec);

private:
    const FxAPIManager* apiManager_;
    std::mutex mutex_;
    std::optional<std::string> pendingSignature_;
    std::optional<std::string> writtenSignature_;
    std::string publishedUUID_;  // empty before the first write
};

}  // namespace vantrel
