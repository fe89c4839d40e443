#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VantrelKit/QVPallix.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/Spectrogram.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel {

// One published analysis source, as listed in the manifest, and the store of sources: the folder
// "Pallix/Sources" of the shared container, holding one analysis file "<id>.qvsg" per source and
// "manifest.json", a JSON array of entries. The plug-ins read both, so folder, naming and manifest
// form are a contract with them.
//
// The store keeps nothing in memory: every operation reads the folder afresh. Read-modify-write of
// the manifest happens under a lock file shared by every process of ours, and the manifest is
// always replaced whole and atomically. Entries of another identity version (written by another
// release) leave the manifest at the next load, with their files (pruneManifest); an unreadable
// manifest is moved aside, never overwritten.
// Ids from the manifest name files only when they are plain file names. Main thread of the
// extension, one operation at a time; other processes may read meanwhile.
struct PallixSource {
    // The version the plug-ins' kit lists; entries of any other are not offered to them.
    static constexpr std::int64_t currentIdentityVersion = kQVPallixIdentityVersion;

    std::string id;  // also the analysis file's base name
    std::string name;
    std::vector<std::string> roles;  // distinct, sorted
    std::int64_t clipCount = 0;
    double duration = 0;  // seconds: frames × hop of the published analysis
    std::optional<std::string> projectName;
    double publishedAt = 0;  // seconds since 1 January 2001 00:00:00 UTC
    std::optional<std::string> contentHash;
    std::optional<std::int64_t> identityVersion;
    std::optional<std::vector<std::string>> clipKeys;  // sorted

    bool operator==(const PallixSource&) const = default;

    // JSON form: keys named after the fields, in field order, absent optionals left out. Reading
    // needs the six required keys; nothing otherwise.
    nlohmann::ordered_json toJSON() const;
    static std::optional<PallixSource> fromJSON(const nlohmann::ordered_json& object);

    // --- The store ---

    // The sources folder, created with its parents on every call; nothing without the container.
    static std::optional<std::filesystem::path> sourcesDirectory();
    // "<id>.qvsg" in the sources folder; nothing without it or for an id that is no plain name.
    static std::optional<std::filesystem::path> fileURL(const std::string& id);
    // The entries of the current identity version, newest first (stable for equal times); empty
    // when the manifest is missing or unreadable. Entries it cannot use are removed from the
    // manifest, and their files with them (pruneManifest). Never fails.
    static std::vector<PallixSource> loadManifest();

    // Publishes an analysis of the clips: the same clips of the same project replace their earlier
    // source in place (same id, name and file); others become a new source with a free name and an
    // id no other entry holds. Writes the analysis file, then the manifest. Throws
    // PallixSourceError: noContainer, the analysis writer's failures, manifestFailed.
    static PallixSource publish(const Spectrogram& spectrogram, const std::vector<FCPXMLParser::AudioClip>& clips,
                                const std::optional<std::string>& projectName, double timeOffsetSeconds);
    // Renames a source (trimmed; made unique in its project), moving its file to the new id. Does
    // nothing for an unknown id, an empty name or the current name. Reports nothing.
    static void rename(const std::string& id, const std::string& newName);
    // Removes a source's file and entry. Reports nothing.
    static void deleteSource(const std::string& id);

    // --- Identity values, shared with the plug-ins' republish requests ---

    // djb2 over the UTF-8 bytes, in base 36 with lower-case digits.
    static std::string stableHash(const std::string& text);
    // stableHash(media file name, or the clip's name without media, + mix fingerprint).
    static std::string clipKey(const FCPXMLParser::AudioClip& clip);
    static std::vector<std::string> clipKeysFor(const std::vector<FCPXMLParser::AudioClip>& clips);
    // stableHash of the clips' name-plus-fingerprint texts, sorted and joined with line feeds.
    static std::string contentHashFor(const std::vector<FCPXMLParser::AudioClip>& clips);

    // --- Names and ids ---

    static std::vector<std::string> rolesFor(const std::vector<FCPXMLParser::AudioClip>& clips);
    // "Audio" without roles, the capitalised roles joined by " + " for up to three, else "Mixed".
    static std::string defaultName(const std::vector<FCPXMLParser::AudioClip>& clips);
    // The base name, or base + " 2", " 3"... when the project (per `entries`) already uses it.
    static std::string uniqueName(const std::string& base, const std::optional<std::string>& projectName,
                                  const std::vector<PallixSource>& entries);
    // Lower-case ASCII letters and digits, runs of anything else as one "-", none at either end;
    // "source-<stableHash>" when nothing is left.
    static std::string slug(const std::string& text);
    // "<project slug or untitled>_<name slug>".
    static std::string sourceID(const std::string& name, const std::optional<std::string>& projectName);
    // sourceID(), or with "-2", "-3"... appended while an entry other than `except` holds it.
    static std::string uniqueSourceID(const std::string& name, const std::optional<std::string>& projectName,
                                      const std::vector<nlohmann::ordered_json>& manifest,
                                      const std::optional<std::string>& except);
    static std::vector<PallixSource> sortedNewestFirst(std::vector<PallixSource> entries);

    // What loading keeps of the manifest text. Dropped are the entries of another identity version
    // (or of none), and entries of the current one that can never work: an id that is no plain
    // file name, or an id an earlier entry already holds. `orphanedIDs` are the ids of dropped
    // entries that no kept entry holds: their analysis files go with them.
    struct PrunedManifest {
        std::vector<nlohmann::ordered_json> kept;
        bool dropped = false;
        std::vector<std::string> orphanedIDs;
    };
    static PrunedManifest pruneManifest(const std::vector<nlohmann::ordered_json>& manifest);

    // --- Republish requests of the plug-ins ---

    // The indices of the project's clips that the first pending request of this project names,
    // when every clip key of the request names a different clip; nothing otherwise.
    static std::optional<std::set<std::int64_t>> pendingRepublishClips(
        const std::optional<std::string>& projectName, const std::vector<FCPXMLParser::AudioClip>& clips);
    // Withdraws every pending request whose source is published again, whatever its project.
    static void clearFulfilledRepublishRequests();
};

}  // namespace vantrel
