/*
 * Keeps a shared folder of published spectrogram files and the JSON manifest that lists them, and
 * derives the names, ids and hashes by which they are found again. Publishing writes a spectrogram
 * and then lists it; loading drops entries it cannot use and removes the files they named. Several
 * processes may change the manifest, so each rewrite takes a lock file and rereads the manifest
 * under it. Entries stay raw JSON until their values are needed, so a rewrite preserves unknown
 * fields in the entries it leaves alone.
 */
#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSource.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeScalars.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSourceError.hpp"
#include "Vantrel_Quen_FCP/Media/TemporaryAudioFile.hpp"
#include "VantrelKit/QVPallix.hpp"
#include "VantrelKit/QVSpectrogramFile.hpp"

namespace vantrel {

namespace {

using FCPXMLParser::AudioClip;
// Ordered, so entries keep their keys in the order they were written.
using Json = nlohmann::ordered_json;

constexpr const char* kManifestName = "manifest.json";
// A file of its own, because the manifest may not exist yet and writeManifest may rename it aside;
// a lock taken on the manifest would move away with it and leave the next process locking a
// different file.
constexpr const char* kLockName = ".manifest.lock";
// Seconds from 1 January 1970 to 1 January 2001, both UTC.
constexpr double kReferenceDateOffset = 978'307'200.0;

const Logger& storeLog() {
    static const Logger log("com.vantrel.audio", "PallixSource");
    return log;
}

double secondsSinceReferenceDate() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count() - kReferenceDateOffset;
}

// The manifest as stored: its entries as raw JSON (so entries of other releases keep every field),
// or unreadable when the file exists but is no JSON array.
struct ManifestText {
    std::vector<Json> entries;
    bool unreadable = false;
};

// A missing file is an empty list, as before the first publish, while an empty or malformed file
// is unreadable, and callers treat the two differently. Parsing runs with exceptions off, so
// broken text comes back as a discarded value instead of a throw.
ManifestText readManifest(const std::filesystem::path& folder) {
    ManifestText manifest;
    std::ifstream stream(folder / kManifestName, std::ios::binary);
    if (!stream) {
        return manifest;
    }
    std::ostringstream text;
    text << stream.rdbuf();
    const Json parsed = Json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        manifest.unreadable = true;
        return manifest;
    }
    manifest.entries.assign(parsed.begin(), parsed.end());
    return manifest;
}

// Holds the lock that serialises manifest updates across our processes.
class ManifestLock {
public:
    // Waits for the present holder; the loop repeats a wait that a signal interrupted. flock
    // belongs to the open file, not to the process, so code that already holds a ManifestLock
    // would block for ever if it made a second one. O_CLOEXEC keeps a launched program from
    // inheriting the descriptor and with it the lock. A failed open does not throw, so callers
    // must ask held().
    explicit ManifestLock(const std::filesystem::path& folder) {
        descriptor_ = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (descriptor_ >= 0) {
            while (::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor releases the lock; the lock file itself stays, since removing it
    // would let two processes lock different files under one name.
    ~ManifestLock() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    ManifestLock(const ManifestLock&) = delete;
    ManifestLock& operator=(const ManifestLock&) = delete;
    bool held() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

// Replaces the manifest. An unreadable manifest is moved aside first, so whatever it held can
// still be recovered by hand. Throws std::exception on failure.
void writeManifest(const std::filesystem::path& folder, const ManifestText& previous, const std::vector<Json>& entries,
                   bool pretty) {
    if (previous.unreadable) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto aside = folder / (std::string(kManifestName) + ".unreadable-" +
                                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
        std::filesystem::rename(folder / kManifestName, aside);
        storeLog().error("[PallixSource] unreadable manifest moved aside to " + aside.filename().string());
    }
    const Json array(entries);
    writeFileAtomically(folder / kManifestName, array.dump(pretty ? 2 : -1));
}

std::optional<std::string> stringMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// A whole number of the manifest, checked before it is converted: an integer that fits, or a
// finite whole float within the 64-bit range; nothing otherwise.
std::optional<std::int64_t> manifestWholeNumber(const Json& value) {
    // Asked first, because nlohmann counts unsigned numbers as integers too, and a value above
    // INT64_MAX would turn negative in the signed conversion below.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= std::uint64_t(INT64_MAX) ? std::optional(std::int64_t(number)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    // A count stored as 12.0 is taken as 12, while 12.5 gives nothing. The range is checked before
    // the cast because converting a double that does not fit is undefined in C++.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // -2^63 converts exactly; 2^63 is the first double beyond the range.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

bool isCurrentVersion(const Json& entry) {
    if (!entry.is_object()) {
        return false;
    }
    const auto version = entry.find("identityVersion");
    return version != entry.end() && version->is_number_integer() &&
           version->get<std::int64_t>() == PallixSource::currentIdentityVersion;
}

// Entries whose fields fromJSON rejects are left out of the answer but stay in the raw list;
// pruneManifest, which looks at version and id alone, does not drop them for it.
std::vector<PallixSource> currentEntries(const std::vector<Json>& manifest) {
    std::vector<PallixSource> entries;
    for (const Json& raw : manifest) {
        if (!isCurrentVersion(raw)) {
            continue;
        }
        if (auto entry = PallixSource::fromJSON(raw)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

// The media file's name as the URL's last path component gives it, decoded.
std::string namePart(const AudioClip& clip) {
    if (!clip.url) {
        return clip.name;
    }
    if (const auto path = localPathFromURL(*clip.url)) {
        return path->filename().string();
    }
    std::string url = *clip.url;
    // Trailing slashes go first, so media/take.wav/ gives take.wav. With no slash at all, npos + 1
    // wraps to 0 and the whole text is the name.
    while (url.size() > 1 && url.back() == '/') {
        url.pop_back();
    }
    return url.substr(url.find_last_of('/') + 1);
}

bool isWhiteSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Works on code points, not bytes, because white space such as U+00A0 takes two bytes in UTF-8.
// Text of white space alone becomes empty, which rename refuses.
std::string trimmed(const std::string& text) {
    std::u32string scalars = unicodeScalars(text);
    std::size_t first = 0;
    std::size_t last = scalars.size();
    while (first < last && isWhiteSpaceOrNewline(scalars[first])) {
        ++first;
    }
    while (last > first && isWhiteSpaceOrNewline(scalars[last - 1])) {
        --last;
    }
    return utf8FromScalars(std::u32string_view(scalars).substr(first, last - first));
}

// The base text, or base + separator + 2, 3... : the first one not taken.
std::string firstFree(const std::string& base, const char* separator, const std::set<std::string>& taken) {
    if (!taken.contains(base)) {
        return base;
    }
    // Counting starts at 2, since the bare base is the first: with Audio and Audio 2 taken, the
    // answer is Audio 3. The set is finite, so the loop ends.
    for (int n = 2;; ++n) {
        std::string candidate = base + separator + std::to_string(n);
        if (!taken.contains(candidate)) {
            return candidate;
        }
    }
}

bool sameProject(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a == b;
}

// Runs `edit` on the manifest under the lock. Nothing happens without the container, the lock or a
// readable manifest: an unreadable one is never overwritten by an edit of what could not be read.
template <typename Edit>
void editLockedManifest(Edit edit) {
    const auto folder = PallixSource::sourcesDirectory();
    if (!folder) {
        return;
    }
    // The manifest is read after the lock is taken, so the edit starts from what the last holder
    // wrote. The lock lasts until edit has returned, so edit must not take it again.
    ManifestLock lock(*folder);
    const ManifestText manifest = readManifest(*folder);
    if (!lock.held() || manifest.unreadable) {
        return;
    }
    edit(*folder, manifest);
}

std::vector<Json> withoutID(const std::vector<Json>& manifest, const std::string& id) {
    std::vector<Json> kept;
    for (const Json& entry : manifest) {
        if (stringMember(entry, "id") != id) {
            kept.push_back(entry);
        }
    }
    return kept;
}

}  // namespace

// --- JSON ---------------------------------------------------------------------------------------

nlohmann::ordered_json PallixSource::toJSON() const {
    nlohmann::ordered_json object;
    object["id"] = id;
    object["name"] = name;
    object["roles"] = roles;
    object["clipCount"] = clipCount;
    object["duration"] = duration;
    // Absent optional fields are left out, not written as null, because fromJSON rejects an entry
    // in which such a field is present but null.
    if (projectName) object["projectName"] = *projectName;
    object["publishedAt"] = publishedAt;
    if (contentHash) object["contentHash"] = *contentHash;
    if (identityVersion) object["identityVersion"] = *identityVersion;
    if (clipKeys) object["clipKeys"] = *clipKeys;
    return object;
}

std::optional<PallixSource> PallixSource::fromJSON(const nlohmann::ordered_json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    try {
        PallixSource entry;
        entry.id = object.at("id").get<std::string>();
        entry.name = object.at("name").get<std::string>();
        entry.roles = object.at("roles").get<std::vector<std::string>>();
        const auto clipCount = manifestWholeNumber(object.at("clipCount"));
        if (!clipCount) {
            return std::nullopt;
        }
        entry.clipCount = *clipCount;
        entry.duration = object.at("duration").get<double>();
        entry.publishedAt = object.at("publishedAt").get<double>();
        if (object.contains("projectName")) entry.projectName = object["projectName"].get<std::string>();
        if (object.contains("contentHash")) entry.contentHash = object["contentHash"].get<std::string>();
        if (object.contains("identityVersion")) {
            entry.identityVersion = manifestWholeNumber(object["identityVersion"]);
            if (!entry.identityVersion) {
                return std::nullopt;
            }
        }
        if (object.contains("clipKeys")) entry.clipKeys = object["clipKeys"].get<std::vector<std::string>>();
        return entry;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// --- Store --------------------------------------------------------------------------------------

std::optional<std::filesystem::path> PallixSource::sourcesDirectory() {
    const auto container = appGroupContainer("group.com.vantrel");
    if (!container) {
        return std::nullopt;
    }
    const std::filesystem::path folder = *container / "Pallix" / "Sources";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::optional<std::filesystem::path> PallixSource::fileURL(const std::string& id) {
    if (!QVSpectrogramIsPlainSourceID(id)) {
        return std::nullopt;
    }
    const auto folder = sourcesDirectory();
    if (!folder) {
        return std::nullopt;
    }
    return *folder / (id + ".qvsg");
}

// The first read takes no lock, so a manifest with nothing to prune is returned without waiting.
// Otherwise the stored list is rewritten as a side effect, while the answer still comes from the
// first read.
std::vector<PallixSource> PallixSource::loadManifest() {
    const auto folder = sourcesDirectory();
    if (!folder) {
        return {};
    }
    ManifestText manifest = readManifest(*folder);
    if (manifest.unreadable) {
        return {};
    }
    const PrunedManifest pruned = pruneManifest(manifest.entries);
    if (pruned.dropped) {
        // Re-read under the lock: another process may have changed the manifest meanwhile, and a
        // publish holds the lock while it writes a file and names it.
        ManifestLock lock(*folder);
        const ManifestText current = readManifest(*folder);
        const PrunedManifest now = pruneManifest(current.entries);
        if (lock.held() && !current.unreadable && now.dropped) {
            try {
                // A throw here skips the removals below, so files stay as long as the stored list
                // may still name them.
                writeManifest(*folder, current, now.kept, false);
                // Only once no entry names them, so a reader never finds an entry without its file.
                for (const std::string& id : now.orphanedIDs) {
                    if (const auto url = fileURL(id)) {
                        std::error_code ignored;
                        std::filesystem::remove(*url, ignored);
                    }
                }
            } catch (const std::exception& error) {
                storeLog().error(std::string("[PallixSource] prune not written: ") + error.what());
            }
        }
    }
    return sortedNewestFirst(currentEntries(pruned.kept));
}

// Holds the lock from reading the manifest to writing it, so no prune or rename comes between. The
// same clips in the same project update their earlier source and keep its name and id. An
// unreadable manifest does not stop it, unlike the edits: the list starts empty and writeManifest
// moves the old file aside.
PallixSource PallixSource::publish(const Spectrogram& spectrogram, const std::vector<AudioClip>& clips,
                                   const std::optional<std::string>& projectName, double timeOffsetSeconds) {
    const std::string hash = contentHashFor(clips);
    const auto folder = sourcesDirectory();
    if (!folder) {
        throw PallixSourceError(PallixSourceError::Kind::noContainer);
    }
    ManifestLock lock(*folder);
    if (!lock.held()) {
        throw PallixSourceError(PallixSourceError::Kind::manifestFailed, "The list of sources could not be locked.");
    }
    const ManifestText manifest = readManifest(*folder);
    const std::vector<Json> usable = pruneManifest(manifest.entries).kept;
    const std::vector<PallixSource> entries = sortedNewestFirst(currentEntries(usable));

    const PallixSource* existing = nullptr;
    for (const PallixSource& entry : entries) {
        if (sameProject(entry.projectName, projectName) && entry.contentHash == hash) {
            existing = &entry;
            break;
        }
    }
    PallixSource source;
    source.name = existing ? existing->name : uniqueName(defaultName(clips), projectName, entries);
    // A name must be free within its project, but the id names the file and so is checked against
    // the whole manifest, other versions' entries included; otherwise one source could overwrite
    // another's file.
    source.id = existing ? existing->id : uniqueSourceID(source.name, projectName, manifest.entries, std::nullopt);
    const auto url = fileURL(source.id);
    if (!url) {
        throw PallixSourceError(PallixSourceError::Kind::noContainer);
    }
    // The file is written before the manifest names it, so readers of the list find a finished
    // file, and an exception here leaves the list as it was.
    spectrogram.write(*url, timeOffsetSeconds);

    source.roles = rolesFor(clips);
    source.clipCount = std::int64_t(clips.size());
    source.duration = double(spectrogram.numFrames) * spectrogram.hopSeconds;
    source.publishedAt = secondsSinceReferenceDate();
    source.projectName = projectName;
    source.contentHash = hash;
    source.identityVersion = currentIdentityVersion;
    source.clipKeys = clipKeysFor(clips);

    // Built from the full list, not from usable: entries due for pruning stay, so the next
    // loadManifest still sees their ids and can remove their files. Taking out the id before
    // appending keeps one entry for it.
    std::vector<Json> updated = withoutID(manifest.entries, source.id);
    updated.push_back(source.toJSON());
    try {
        writeManifest(*folder, manifest, updated, true);
    } catch (const std::exception& error) {
        throw PallixSourceError(PallixSourceError::Kind::manifestFailed, error.what());
    }
    return source;
}

// Changes name, id and file together, because the id is made from the name. An unknown id and a
// blank or unchanged name do nothing. contentHash stays, so publishing the same clips later finds
// the entry and keeps the new name.
void PallixSource::rename(const std::string& id, const std::string& newName) {
    editLockedManifest([&](const std::filesystem::path& folder, const ManifestText& manifest) {
        const std::vector<PallixSource> entries = currentEntries(pruneManifest(manifest.entries).kept);
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const PallixSource& e) { return e.id == id; });
        if (entry == entries.end()) {
            return;
        }
        const std::string wanted = trimmed(newName);
        if (wanted.empty() || wanted == entry->name) {
            return;
        }
        const std::string name = uniqueName(wanted, entry->projectName, entries);
        // Passing the present id as the exception lets a source keep it: renaming music to Music
        // gives the same slug, so if the id was music's plain one, it stays and the file is not
        // moved.
        const std::string newID = uniqueSourceID(name, entry->projectName, manifest.entries, id);
        const auto oldURL = fileURL(id);
        const auto newURL = fileURL(newID);
        if (oldURL && newURL && *oldURL != *newURL) {
            std::error_code ignored;
            // No entry holds the new id, so whatever file stands there is a leftover.
            std::filesystem::remove(*newURL, ignored);
            std::filesystem::rename(*oldURL, *newURL, ignored);
        }
        std::vector<Json> updated = manifest.entries;
        for (Json& raw : updated) {
            if (isCurrentVersion(raw) && stringMember(raw, "id") == id) {
                raw["id"] = newID;
                raw["name"] = name;
            }
        }
        try {
            writeManifest(folder, manifest, updated, false);
        } catch (const std::exception& error) {
            storeLog().error(std::string("[PallixSource] rename not written: ") + error.what());
        }
    });
}

// Matches by id alone, so an entry of another version goes too. An id that is not plain has no
// file path here, but its entry is still removed.
void PallixSource::deleteSource(const std::string& id) {
    if (const auto url = fileURL(id)) {
        std::error_code ignored;
        std::filesystem::remove(*url, ignored);
    }
    editLockedManifest([&](const std::filesystem::path& folder, const ManifestText& manifest) {
        try {
            writeManifest(folder, manifest, withoutID(manifest.entries, id), false);
        } catch (const std::exception& error) {
            storeLog().error(std::string("[PallixSource] delete not written: ") + error.what());
        }
    });
}

// --- Identity -----------------------------------------------------------------------------------

std::string PallixSource::stableHash(const std::string& text) {
    // Gives the same result in each run, which std::hash does not promise; stored hashes depend on
    // it, so changing it would stop published sources from being recognised. Overflow wraps. The
    // digits come out lowest first and are reversed: the text a gives 5381 * 33 + 97 = 177670,
    // which is 3t3a in base 36.
    std::uint64_t h = 5381;
    for (const unsigned char byte : text) {
        h = h * 33 + byte;
    }
    if (h == 0) {
        return "0";
    }
    std::string digits;
    while (h > 0) {
        digits.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[h % 36]);
        h /= 36;
    }
    return std::string(digits.rbegin(), digits.rend());
}

std::string PallixSource::clipKey(const AudioClip& clip) {
    return stableHash(namePart(clip) + clip.mixFingerprint());
}

std::vector<std::string> PallixSource::clipKeysFor(const std::vector<AudioClip>& clips) {
    std::vector<std::string> keys;
    for (const AudioClip& clip : clips) {
        keys.push_back(clipKey(clip));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::string PallixSource::contentHashFor(const std::vector<AudioClip>& clips) {
    std::vector<std::string> texts;
    for (const AudioClip& clip : clips) {
        texts.push_back(namePart(clip) + clip.mixFingerprint());
    }
    // Sorting makes the hash independent of clip order, and the line break keeps the texts apart:
    // without it, ab and c would hash like a and bc. Repeated clips count each time.
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            joined += "\n";
        }
        joined += texts[i];
    }
    return stableHash(joined);
}

// --- Names and ids ------------------------------------------------------------------------------

std::vector<std::string> PallixSource::rolesFor(const std::vector<AudioClip>& clips) {
    std::set<std::string> distinct;
    for (const AudioClip& clip : clips) {
        if (clip.role) {
            distinct.insert(*clip.role);
        }
    }
    return {distinct.begin(), distinct.end()};
}

// Clips with the roles dialogue and music give Dialogue + Music; no named role gives Audio, and
// more than three give Mixed. Capitals are set before repeats fall out, so music and Music count
// once.
std::string PallixSource::defaultName(const std::vector<AudioClip>& clips) {
    std::set<std::string> names;
    for (const AudioClip& clip : clips) {
        if (clip.role && !clip.role->empty()) {
            names.insert(uppercasedFirstCharacter(*clip.role));
        }
    }
    if (names.empty()) {
        return "Audio";
    }
    if (names.size() > 3) {
        return "Mixed";
    }
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) {
            joined += " + ";
        }
        joined += name;
    }
    return joined;
}

std::string PallixSource::uniqueName(const std::string& base, const std::optional<std::string>& projectName,
                                     const std::vector<PallixSource>& entries) {
    std::set<std::string> taken;
    for (const PallixSource& entry : entries) {
        if (sameProject(entry.projectName, projectName)) {
            taken.insert(entry.name);
        }
    }
    return firstFree(base, " ", taken);
}

// Runs of other characters become one dash, with none left at either end: Dialogue + Music!
// becomes dialogue-music. Letters outside a to z count as separators, so a name may leave nothing;
// the hash of its text then stands in.
std::string PallixSource::slug(const std::string& text) {
    std::string result;
    bool lastWasDash = false;
    for (const char32_t c : unicodeScalars(lowercased(text))) {
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
            result.push_back(char(c));
            lastWasDash = false;
        } else if (!result.empty() && !lastWasDash) {
            result.push_back('-');
            lastWasDash = true;
        }
    }
    while (!result.empty() && result.back() == '-') {
        result.pop_back();
    }
    return result.empty() ? "source-" + stableHash(text) : result;
}

// My Film and Dialogue give my-film_dialogue. A slug has no underscore, so the one here marks
// where the project ends.
std::string PallixSource::sourceID(const std::string& name, const std::optional<std::string>& projectName) {
    return (projectName ? slug(*projectName) : std::string("untitled")) + "_" + slug(name);
}

std::string PallixSource::uniqueSourceID(const std::string& name, const std::optional<std::string>& projectName,
                                         const std::vector<nlohmann::ordered_json>& manifest,
                                         const std::optional<std::string>& except) {
    std::set<std::string> held;
    for (const Json& entry : manifest) {
        // An id always differs from an unset except, so publish counts each held id as taken,
        // while rename leaves out the source's own.
        if (auto id = stringMember(entry, "id"); id && id != except) {
            held.insert(*id);
        }
    }
    return firstFree(sourceID(name, projectName), "-", held);
}

std::vector<PallixSource> PallixSource::sortedNewestFirst(std::vector<PallixSource> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PallixSource& a, const PallixSource& b) { return a.publishedAt > b.publishedAt; });
    return entries;
}

PallixSource::PrunedManifest PallixSource::pruneManifest(const std::vector<nlohmann::ordered_json>& manifest) {
    PrunedManifest pruned;
    std::set<std::string> keptIDs;
    std::vector<std::string> droppedIDs;
    for (const Json& entry : manifest) {
        const auto id = stringMember(entry, "id");
        const bool usable =
            isCurrentVersion(entry) && id && QVSpectrogramIsPlainSourceID(*id) && !keptIDs.contains(*id);
        if (!usable) {
            pruned.dropped = true;
            if (id) {
                droppedIDs.push_back(*id);
            }
            continue;
        }
        keptIDs.insert(*id);
        pruned.kept.push_back(entry);
    }
    // Runs after the first loop, because a dropped entry may share its id with one kept later: for
    // old a_b, current a_b and old c_d, the second stays and only c_d is orphaned. Listing a_b
    // would make loadManifest delete the file of a listed source.
    for (const std::string& id : droppedIDs) {
        const auto& orphaned = pruned.orphanedIDs;
        const bool listed = std::find(orphaned.begin(), orphaned.end(), id) != orphaned.end();
        if (!keptIDs.contains(id) && !listed && QVSpectrogramIsPlainSourceID(id)) {
            pruned.orphanedIDs.push_back(id);
        }
    }
    return pruned;
}

// --- Republish requests -------------------------------------------------------------------------

std::optional<std::set<std::int64_t>> PallixSource::pendingRepublishClips(const std::optional<std::string>& projectName,
                                                                          const std::vector<AudioClip>& clips) {
    // Looks for the first request that no published source answers, that belongs to this project
    // and whose clips are all here, and returns their positions in clips. The result is never an
    // empty set, since a ticket without keys is passed over.
    const std::vector<nlohmann::json> tickets = QVPallixPendingRepublishRequests();
    if (tickets.empty()) {
        return std::nullopt;
    }
    const std::vector<nlohmann::json> published = QVSpectrogramPublishedSources();
    std::map<std::string, std::int64_t> indexByKey;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        indexByKey[clipKey(clips[i])] = std::int64_t(i);
    }
    for (const nlohmann::json& ticket : tickets) {
        if (QVPallixSourceForKey(published, QVPallixTicketKey(ticket))) {
            continue;
        }
        if (QVPallixTicketProjectName(ticket) != projectName) {
            continue;
        }
        const std::vector<std::string> keys = QVPallixTicketClipKeys(ticket).value_or(std::vector<std::string>{});
        if (keys.empty()) {
            continue;
        }
        std::set<std::int64_t> indices;
        for (const std::string& key : keys) {
            if (const auto found = indexByKey.find(key); found != indexByKey.end()) {
                indices.insert(found->second);
            }
        }
        // All or nothing: a ticket with three keys of which two are found gives two positions and
        // is skipped, since those clips would cover only part of the request.
        if (indices.size() == keys.size()) {
            return indices;
        }
    }
    return std::nullopt;
}

// Applies the same test as pendingRepublishClips, a published source that answers the ticket's
// key, and leaves the other requests pending. publish does not call it, so a fulfilled request is
// not cleared by publishing alone.
void PallixSource::clearFulfilledRepublishRequests() {
    const std::vector<nlohmann::json> published = QVSpectrogramPublishedSources();
    for (const nlohmann::json& ticket : QVPallixPendingRepublishRequests()) {
        const double key = QVPallixTicketKey(ticket);
        if (QVPallixSourceForKey(published, key)) {
            QVPallixClearRepublishRequest(key);
        }
    }
}

}  // namespace vantrel
