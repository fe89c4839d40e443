#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "Lumeth/Plugin/Community/CommunityCatalog.hpp"
#include "Lumeth/Plugin/Core/LumethBuiltinEntries.hpp"
#include "Lumeth/Plugin/Render/QVGLSLFormatter.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveTidy.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderSections.hpp"
#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Crypto/Digest.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/StagingFolder.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMetadataFile = "metadata.json";
constexpr const char* kPreviewFile = "preview.jpg";
constexpr const char* kFavoritesKey = "LumethFavorites";
// Folders an install writes before swapping them in, and a deleted entry's folder on its way out;
// never listed, and removed when the process that made them has ended.
constexpr std::string_view kStagingPrefix = ".lumeth-staging-";
// Where an install keeps the installed folder of an ID while it swaps in a new one on a file system
// that cannot exchange two folders in one step. Listed in place of the installed folder while that
// one is missing (an install that died mid-swap), and put back by the next install of the ID.
constexpr std::string_view kPreviousPrefix = ".lumeth-previous-";
// Seconds from 1970-01-01 to 2001-01-01, the epoch of the fingerprint's times.
constexpr double kReferenceDateOffset = 978307200.0;
// The largest files of an entry that are read: the community download's limits. A listing reads
// every entry on the main thread, so a huge file in one folder must not hold it up or fill memory.
constexpr std::uintmax_t kMaximumSectionBytes = CommunityLimits{}.sourceBytes;
constexpr std::uintmax_t kMaximumPreviewBytes = CommunityLimits{}.imageBytes;
constexpr std::uintmax_t kMaximumMetadataBytes = CommunityLimits{}.metadataBytes;

void logWarning(const std::string& message) {
    QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[Library] " + message);
}

// The bytes of a regular file of at most `maxBytes`; nothing for a larger file (logged), one that is
// not a regular file (a pipe or a device would never end), or one that cannot be read or changes
// size while it is read.
std::optional<std::string> readEntryFile(const fs::path& file, std::uintmax_t maxBytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const auto size = static_cast<std::uintmax_t>(status.st_size);
        if (size > maxBytes) {
            logWarning("The file " + file.string() + " holds " + std::to_string(size) +
                       " bytes, more than a library entry's files may (" + std::to_string(maxBytes) +
                       "); it is left out.");
        } else {
            // Room for one byte more tells a file that grew since it was measured.
            std::string buffer(static_cast<std::size_t>(size) + 1, '\0');
            std::size_t filled = 0;
            bool failed = false;
            while (filled < buffer.size()) {
                const ssize_t count = ::read(fd, buffer.data() + filled, buffer.size() - filled);
                if (count < 0 && errno == EINTR) continue;
                failed = count < 0;
                if (count <= 0) break;
                filled += static_cast<std::size_t>(count);
            }
            if (!failed && filled == size) {
                buffer.resize(filled);
                bytes = std::move(buffer);
            }
        }
    }
    ::close(fd);
    return bytes;
}

std::optional<nlohmann::json> readMetadata(const fs::path& folder) {
    const auto bytes = readEntryFile(folder / kMetadataFile, kMaximumMetadataBytes);
    if (!bytes) return std::nullopt;
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// What the user is told when a change cannot be written into a folder of the library.
LumethLibraryOutcome cannotWrite(const fs::path& folder, const std::error_code& reason) {
    return {"The shader library folder \u201c" + folder.string() + "\u201d cannot be written (" + reason.message() +
            ")."};
}

// Pretty-printed, keys sorted (nlohmann's object keeps them sorted), replaced in one step.
LumethLibraryOutcome writeMetadata(const fs::path& folder, const nlohmann::json& metadata) {
    try {
        writeFileAtomically(folder / kMetadataFile, metadata.dump(2) + "\n");
        return {};
    } catch (const fs::filesystem_error& error) {
        logWarning("Cannot write the metadata of " + folder.string() + ": " + error.what());
        return cannotWrite(folder, error.code());
    }
}

// The "version" number: a fraction counts as its whole part, anything below 1 as 1, and a number
// beyond the 64-bit range as the largest version (it is checked before it is converted). 1 when
// there is no number.
std::int64_t versionOf(const nlohmann::json& metadata) {
    const auto version = metadata.find("version");
    if (version == metadata.end() || !version->is_number()) return 1;
    if (version->is_number_unsigned()) {
        const auto value = version->get<std::uint64_t>();
        return value > std::uint64_t(INT64_MAX) ? INT64_MAX : std::max<std::int64_t>(1, std::int64_t(value));
    }
    if (version->is_number_integer()) return std::max<std::int64_t>(1, version->get<std::int64_t>());
    const double value = std::trunc(version->get<double>());
    if (!(value >= 1)) return 1;  // NaN too
    // 2^63 is the first double beyond the range; every double below it converts exactly.
    if (value >= 9223372036854775808.0) return INT64_MAX;
    return static_cast<std::int64_t>(value);
}

std::string stringOr(const nlohmann::json& object, const char* key, std::string fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::move(fallback);
}

// The modification time in seconds since 1970, or nothing when it cannot be read.
std::optional<double> modificationSeconds(const fs::path& path) {
    std::error_code error;
    const auto time = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    const auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return std::chrono::duration<double>(since1970).count();
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

LumethThumbnail loadPreview(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error))) return nullptr;
    const auto size = fs::file_size(file, error);
    if (error || size > kMaximumPreviewBytes) {
        if (!error) logWarning("The preview " + file.string() + " is larger than previews may be; it is not shown.");
        return nullptr;
    }
    try {
        return std::make_shared<const DecodedImage>(decodeImageFile(file, LumethPreviewDecodeOptions()));
    } catch (const MediaError& failure) {
        logWarning("Cannot show the preview " + file.string() + ": " + failure.what());
        return nullptr;
    }
}

std::vector<fs::directory_entry> listFolder(const fs::path& folder) {
    std::vector<fs::directory_entry> items;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) items.push_back(*it);
    return items;
}

std::mutex& thumbnailRegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, LumethThumbnail>& thumbnailRegistry() {
    static std::map<std::string, LumethThumbnail> registry;
    return registry;
}

}  // namespace

std::string LumethDerivedEntryID(std::string_view sharedID, std::string_view folderName) {
    const auto digest = sha256Digest(std::string(sharedID) + '\n' + std::string(folderName));
    std::array<std::uint8_t, 16> bytes{};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x80);  // version 8: made by us
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
        text += kHex[bytes[index] >> 4];
        text += kHex[bytes[index] & 0x0F];
    }
    return text;
}

LumethFolderMoves LumethFolderMoves::standard() {
    return {exchangePaths, [](const fs::path& from, const fs::path& to) { fs::rename(from, to); }};
}

LumethLocalCatalog& LumethLocalCatalog::shared() {
    static LumethLocalCatalog catalog(applicationSupportDirectory() / "Vantrel" / "Shaders", UserDefaults::standard());
    return catalog;
}

LumethLocalCatalog::LumethLocalCatalog(fs::path root, UserDefaults& defaults, LumethFolderMoves moves)
    : root_(std::move(root)), defaults_(defaults), moves_(std::move(moves)) {}

fs::path LumethLocalCatalog::rootDirectory() const {
    std::error_code error;
    fs::create_directories(root_, error);
    if (error) logWarning("Cannot create the library folder " + root_.string() + ": " + error.message());
    return root_;
}

bool LumethLocalCatalog::isPlainEntryID(std::string_view entryID) {
    return isPlainFileName(entryID) && !entryID.starts_with('.');
}

std::optional<fs::path> LumethLocalCatalog::folderForID(std::string_view entryID) const {
    if (!isPlainEntryID(entryID)) return std::nullopt;
    return rootDirectory() / fs::path(std::string(entryID));
}

std::optional<LumethCatalogEntry> LumethLocalCatalog::entryAtDirectory(const fs::path& folder) const {
    const auto metadata = readMetadata(folder);
    if (!metadata) return std::nullopt;
    LumethCatalogEntry entry;
    entry.entryID = stringOr(*metadata, "id", folder.filename().string());
    entry.name = stringOr(*metadata, "name", "Untitled");
    entry.author = stringOr(*metadata, "author", "");
    entry.version = versionOf(*metadata);
    const auto community = metadata->find("community");
    entry.community = community != metadata->end() && community->is_boolean() && community->get<bool>();
    entry.folderPath = folder.string();

    // The preview must be a file of the entry itself: a name that leaves the folder shows nothing.
    const std::string previewName = stringOr(*metadata, "preview", "preview.png");
    if (isPlainFileName(previewName)) entry.thumbnail = loadPreview(folder / previewName);

    for (const auto& item : listFolder(folder)) {
        const auto section = LumethSectionNameForFile(item.path().filename().string());
        if (!section) continue;
        auto text = readEntryFile(item.path(), kMaximumSectionBytes);
        if (text && isValidUTF8(*text)) entry.sections[*section] = std::move(*text);
    }
    const auto image = entry.sections.find("Image");
    const auto category =
        image == entry.sections.end() ? std::nullopt : LumethTemplateCategoryForSource(image->second);
    if (!category) return std::nullopt;
    entry.category = *category;
    return entry;
}

void LumethLocalCatalog::giveCopiesIDsOfTheirOwn(std::vector<std::pair<std::optional<double>, LumethCatalogEntry>>& dated) const {
    // The name a folder answers to: a folder moved aside mid-swap stands for the one it came from.
    const auto ownName = [](const LumethCatalogEntry& entry) {
        std::string name = fs::path(entry.folderPath).filename().string();
        return name.starts_with(kPreviousPrefix) ? name.substr(kPreviousPrefix.size()) : name;
    };
    std::map<std::string, std::vector<LumethCatalogEntry*>> byID;
    for (auto& [time, entry] : dated) byID[entry.entryID].push_back(&entry);
    for (auto& [id, sharing] : byID) {
        if (sharing.size() < 2) continue;
        std::sort(sharing.begin(), sharing.end(), [&](const LumethCatalogEntry* a, const LumethCatalogEntry* b) {
            const bool aOwns = ownName(*a) == id;
            const bool bOwns = ownName(*b) == id;
            if (aOwns != bOwns) return aOwns;
            return a->folderPath < b->folderPath;
        });
        for (std::size_t index = 1; index < sharing.size(); ++index) {
            LumethCatalogEntry& copy = *sharing[index];
            copy.entryID = LumethDerivedEntryID(id, ownName(copy));
            logWarning("The folder " + copy.folderPath + " carried the ID of another entry (" + id + "); it is now " +
                       copy.entryID + ".");
            if (auto metadata = readMetadata(copy.folderPath)) {
                (*metadata)["id"] = copy.entryID;
                writeMetadata(copy.folderPath, *metadata);
            }
        }
    }
}

std::vector<LumethCatalogEntry> LumethLocalCatalog::entries() const {
    std::vector<std::pair<std::optional<double>, LumethCatalogEntry>> dated;
    for (const auto& item : listFolder(rootDirectory())) {
        std::error_code error;
        if (!item.is_directory(error)) continue;
        const std::string name = item.path().filename().string();
        if (name.starts_with(kStagingPrefix)) continue;
        // A folder moved aside mid-swap stands in for its installed folder only while that is gone.
        if (name.starts_with(kPreviousPrefix)) {
            const std::string id = name.substr(kPreviousPrefix.size());
            if (!isPlainEntryID(id) || fs::exists(fs::symlink_status(item.path().parent_path() / id, error))) continue;
        }
        auto entry = entryAtDirectory(item.path());
        if (!entry) {
            logWarning("The folder " + item.path().string() +
                       " is not a shader library entry (no readable metadata.json, or no single #template line "
                       "in image.glsl); it is left as it is.");
            continue;
        }
        dated.emplace_back(modificationSeconds(item.path()), std::move(*entry));
    }
    giveCopiesIDsOfTheirOwn(dated);
    // Newest first; ties keep the order of the names so the list does not shuffle.
    std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        const double aTime = a.first.value_or(-1e300);
        const double bTime = b.first.value_or(-1e300);
        if (aTime != bTime) return aTime > bTime;
        return a.second.folderPath < b.second.folderPath;
    });
    std::vector<LumethCatalogEntry> result;
    result.reserve(dated.size());
    for (auto& [time, entry] : dated) result.push_back(std::move(entry));
    return result;
}

std::string LumethLocalCatalog::entriesFingerprint() const {
    std::vector<std::string> lines;
    for (const auto& item : listFolder(rootDirectory())) {
        const std::string name = item.path().filename().string();
        std::error_code error;
        if (name.starts_with('.') || !item.is_directory(error)) continue;
        const auto seconds = modificationSeconds(item.path());
        char time[64];
        std::snprintf(time, sizeof time, "%.6f", seconds ? *seconds - kReferenceDateOffset : 0.0);
        lines.push_back(name + ":" + time);
    }
    std::sort(lines.begin(), lines.end());
    std::string fingerprint;
    for (const auto& line : lines) fingerprint += (fingerprint.empty() ? "" : "\n") + line;
    return fingerprint;
}

LumethLibraryOutcome LumethLocalCatalog::writeEntryFiles(const fs::path& folder,
                                                         const std::map<std::string, std::string>& sections,
                                                         const std::optional<std::string>& previewJPEG) const {
    for (const auto& [section, text] : sections) {
        if (text.empty()) continue;
        const auto fileName = LumethSectionFileName(section);
        // A section's file stays inside the entry: a name that would reach elsewhere is not written.
        if (!fileName || !isPlainFileName(*fileName)) {
            logWarning("The section '" + section + "' has no file name of its own; it is not saved.");
            return {"The section \u201c" + section + "\u201d has no file name of its own, so the shader was not saved."};
        }
        try {
            writeFileAtomically(folder / *fileName, text);
        } catch (const fs::filesystem_error& error) {
            logWarning("Cannot write " + (folder / *fileName).string() + ": " + error.what());
            return error.code() == std::errc::filename_too_long
                       ? LumethLibraryOutcome{"The section \u201c" + section + "\u201d has a name too long for a file."}
                       : cannotWrite(folder, error.code());
        }
    }
    if (previewJPEG) {
        try {
            writeFileAtomically(folder / kPreviewFile, *previewJPEG);
        } catch (const fs::filesystem_error& error) {
            // An entry without its preview is still the shader.
            logWarning("Cannot write the preview in " + folder.string() + ": " + error.what());
        }
    }
    return {};
}

LumethSaveOutcome LumethLocalCatalog::saveShaderNamed(std::string_view name, std::string_view author,
                                                      const std::map<std::string, std::string>& sections,
                                                      const std::optional<std::string>& previewJPEG) {
    const auto image = sections.find("Image");
    const auto category = image == sections.end() ? std::nullopt : LumethTemplateCategoryForSource(image->second);
    if (!category) return {std::nullopt, "This shader has no single \"#template\" line in its Image section."};
    const std::string entryID = newUUIDString();
    const fs::path root = rootDirectory();
    const fs::path folder = root / entryID;
    std::error_code error;
    if (!fs::create_directory(folder, error) || error) {
        logWarning("Cannot create the entry folder " + folder.string() + ": " + error.message());
        return {std::nullopt, cannotWrite(root, error ? error : std::make_error_code(std::errc::file_exists)).failure};
    }
    // An entry missing one of its sections or its metadata is no saved shader: the folder goes.
    auto written = writeEntryFiles(folder, sections, previewJPEG);
    if (written) {
        written = writeMetadata(folder, {{"author", std::string(author)},
                                         {"category", *category},
                                         {"id", entryID},
                                         {"name", std::string(name)},
                                         {"preview", kPreviewFile},
                                         {"version", 1}});
    }
    if (!written) {
        fs::remove_all(folder, error);
        return {std::nullopt, written.failure};
    }
    auto entry = entryAtDirectory(folder);
    if (!entry) return {std::nullopt, "The saved shader could not be read back from " + folder.string() + "."};
    return {std::move(entry), {}};
}

LumethLibraryOutcome LumethLocalCatalog::installCommunityID(std::string_view communityID, std::string_view name,
                                                            std::string_view author, std::int64_t version,
                                                            const std::map<std::string, std::string>& sections,
                                                            const std::optional<std::string>& previewJPEG) {
    const auto folder = folderForID(communityID);
    const auto image = sections.find("Image");
    const auto category = image == sections.end() ? std::nullopt : LumethTemplateCategoryForSource(image->second);
    const std::string id(communityID);
    if (!folder) {
        logWarning("The community entry '" + id + "' is not installed: its ID is not a plain name.");
        return {"This shader's ID cannot name a folder of your library."};
    }
    if (!category) {
        logWarning("The community entry '" + id + "' is not installed: its image section has no single #template line.");
        return {"This shader has no single \"#template\" line in its Image section."};
    }
    const fs::path root = folder->parent_path();
    const fs::path previous = root / (std::string(kPreviousPrefix) + id);
    std::error_code error;
    // An install that died mid-swap left the installed folder aside: it goes back first.
    if (!fs::exists(fs::symlink_status(*folder, error)) && fs::is_directory(fs::symlink_status(previous, error))) {
        try {
            moves_.rename(previous, *folder);
        } catch (const fs::filesystem_error& failure) {
            logWarning("Cannot put " + previous.string() + " back: " + failure.what());
            return {"The installed copy, moved aside by an earlier update, could not be put back."};
        }
    }
    const bool replacing = fs::exists(fs::symlink_status(*folder, error));
    if (replacing) {
        const auto installed = fs::is_directory(fs::symlink_status(*folder, error)) ? entryAtDirectory(*folder)
                                                                                    : std::nullopt;
        if (!installed || !installed->community || installed->entryID != communityID) {
            logWarning("The community entry '" + id + "' is not installed: " + folder->string() +
                       " holds something else, which is kept.");
            return {"Your library already has a folder named \"" + id + "\" that is not this shader; it was kept."};
        }
    }
    // Staging folders of installs that died hold nothing anyone needs; another process's install
    // may be filling one right now, and that one stays.
    removeAbandonedStagingFolders(root, kStagingPrefix);
    fs::path staging;
    try {
        staging = makeStagingFolder(root, kStagingPrefix);
    } catch (const fs::filesystem_error& failure) {
        logWarning(std::string("Cannot stage the install: ") + failure.what());
        return cannotWrite(root, failure.code());
    }
    auto written = writeEntryFiles(staging, sections, previewJPEG);
    if (written) {
        written = writeMetadata(staging, {{"author", std::string(author)},
                                          {"category", *category},
                                          {"community", true},
                                          {"id", id},
                                          {"name", std::string(name)},
                                          {"preview", kPreviewFile},
                                          {"version", version}});
    }
    if (!written) {
        fs::remove_all(staging, error);
        return written;
    }
    try {
        if (replacing) {
            swapInFolder(staging, *folder);
        } else {
            moves_.rename(staging, *folder);
        }
    } catch (const fs::filesystem_error& failure) {
        logWarning("Cannot install the community entry '" + id + "': " + failure.what());
        fs::remove_all(staging, error);
        if (!replacing) {
            return {"The shader could not be put into your library (" + failure.code().message() + ")."};
        }
        return {"The new version could not take the place of the installed one (" + failure.code().message() +
                "); the installed version was kept."};
    }
    fs::remove_all(staging, error);
    return {};
}

void LumethLocalCatalog::swapInFolder(const fs::path& staging, const fs::path& folder) const {
    try {
        moves_.exchange(staging, folder);
        return;
    } catch (const fs::filesystem_error& failure) {
        // NFS and some FUSE file systems cannot exchange; the two-step swap below keeps the
        // installed folder whole at every moment, under its name or aside.
        logWarning(std::string("Cannot exchange the folders in one step, swapping in two: ") + failure.what());
    }
    const fs::path previous = folder.parent_path() / (std::string(kPreviousPrefix) + folder.filename().string());
    std::error_code error;
    fs::remove_all(previous, error);  // an earlier swap's leftover; the installed folder is in place
    moves_.rename(folder, previous);
    try {
        moves_.rename(staging, folder);
    } catch (const fs::filesystem_error&) {
        try {
            moves_.rename(previous, folder);
        } catch (const fs::filesystem_error& restore) {
            // Still whole aside: listed in its place, and put back by the next install.
            logWarning(std::string("Cannot put the installed folder back: ") + restore.what());
        }
        throw;
    }
    fs::remove_all(previous, error);
    if (error) logWarning("Cannot remove the replaced folder " + previous.string() + ": " + error.message());
}

std::int64_t LumethLocalCatalog::installedVersionForID(std::string_view entryID) const {
    const auto folder = folderForID(entryID);
    if (!folder) return 0;
    const auto entry = entryAtDirectory(*folder);
    return entry && entry->community ? entry->version : 0;
}

std::optional<fs::path> LumethLocalCatalog::folderOfEntry(const LumethCatalogEntry& entry) const {
    if (entry.builtin || entry.folderPath.empty()) return std::nullopt;
    const fs::path folder = fs::path(entry.folderPath).lexically_normal();
    const std::string name = folder.filename().string();
    if (!isPlainFileName(name) || folder.parent_path() != rootDirectory().lexically_normal()) {
        logWarning("The entry folder " + entry.folderPath + " is not one of the library's; it is left alone.");
        return std::nullopt;
    }
    return folder;
}

LumethLibraryOutcome LumethLocalCatalog::renameEntry(const LumethCatalogEntry& entry, std::string_view newName) {
    const std::string trimmed = trimWhitespaceAndNewlines(newName);
    if (trimmed.empty()) return {};
    const auto folder = folderOfEntry(entry);
    if (!folder) return {};
    auto metadata = readMetadata(*folder);
    if (!metadata) {
        logWarning("Cannot rename " + folder->string() + ": its metadata does not read.");
        return {"The shader's metadata.json in \u201c" + folder->string() + "\u201d cannot be read, so it was not renamed."};
    }
    (*metadata)["name"] = trimmed;
    return writeMetadata(*folder, *metadata);
}

LumethLibraryOutcome LumethLocalCatalog::deleteEntry(const LumethCatalogEntry& entry) {
    const auto folder = folderOfEntry(entry);
    if (!folder) return {};
    // Out of the library in one step, then removed: a folder that cannot be taken out is left
    // whole, never half deleted, and one that cannot be removed is no longer listed.
    const fs::path leaving = folder->parent_path() / stagingFolderName(kStagingPrefix);
    try {
        moves_.rename(*folder, leaving);
    } catch (const fs::filesystem_error& failure) {
        logWarning("Cannot delete " + folder->string() + ": " + failure.what());
        return cannotWrite(folder->parent_path(), failure.code());
    }
    std::error_code error;
    fs::remove_all(leaving, error);
    if (error) logWarning("Cannot remove the deleted entry's folder " + leaving.string() + ": " + error.message());
    return {};
}

bool LumethLocalCatalog::isFavorite(std::string_view entryID) const {
    const auto favorites = defaults_.stringArray(kFavoritesKey).value_or(std::vector<std::string>{});
    return std::find(favorites.begin(), favorites.end(), entryID) != favorites.end();
}

void LumethLocalCatalog::toggleFavorite(std::string_view entryID) {
    try {
        defaults_.update([&](nlohmann::json& settings) {
            // A stored value that is not a list of IDs counts as no favourites, as when reading.
            std::vector<std::string> favorites;
            const auto stored = settings.find(kFavoritesKey);
            if (stored != settings.end() && stored->is_array() &&
                std::all_of(stored->begin(), stored->end(), [](const auto& id) { return id.is_string(); })) {
                favorites = stored->template get<std::vector<std::string>>();
            }
            const auto removed = std::remove(favorites.begin(), favorites.end(), entryID);
            if (removed == favorites.end()) {
                favorites.emplace_back(entryID);
            } else {
                favorites.erase(removed, favorites.end());
            }
            settings[kFavoritesKey] = favorites;
        });
    } catch (const fs::filesystem_error& error) {
        logWarning(std::string("Cannot store the favourites: ") + error.what());
    }
}

std::string LumethLocalCatalog::favoritesFingerprint() const {
    auto favorites = defaults_.stringArray(kFavoritesKey).value_or(std::vector<std::string>{});
    std::sort(favorites.begin(), favorites.end());
    std::string fingerprint;
    for (const auto& id : favorites) fingerprint += (fingerprint.empty() ? "" : ",") + id;
    return fingerprint;
}

std::map<std::string, std::string> LumethLocalCatalog::publishFilesForEntry(const LumethCatalogEntry& entry) const {
    std::map<std::string, std::string> files;
    if (entry.folderPath.empty()) return files;
    const auto metadata = readMetadata(entry.folderPath);
    const std::string previewName = metadata ? stringOr(*metadata, "preview", kPreviewFile) : kPreviewFile;
    for (const auto& item : listFolder(entry.folderPath)) {
        const std::string name = item.path().filename().string();
        // Only the entry's own files: its section sources and its preview, never a hidden or stray file.
        const bool section = LumethSectionNameForFile(name).has_value();
        if ((!section && name != previewName) || name.starts_with(".")) continue;
        std::error_code error;
        if (!fs::is_regular_file(fs::symlink_status(item.path(), error))) continue;
        // The limits of the listing: what it leaves out of the entry is not sent either.
        auto bytes = readEntryFile(item.path(), section ? kMaximumSectionBytes : kMaximumPreviewBytes);
        if (!bytes) continue;
        if (section && !bytes->empty() && isValidUTF8(*bytes)) {
            std::string tidied = LumethTidyDirectives(QVFormatGLSL(*bytes));
            if (!tidied.empty()) bytes = std::move(tidied);
        }
        files.emplace(name, std::move(*bytes));
    }
    return files;
}

std::vector<LumethCatalogEntry> LumethLocalCatalog::builtinEntries() const {
    std::vector<LumethCatalogEntry> entries;
    const std::lock_guard lock(thumbnailRegistryMutex());
    for (const auto& builtin : LumethBuiltinEntries()) {
        LumethCatalogEntry entry;
        entry.entryID = builtin.entryID;
        entry.name = builtin.name;
        entry.category = builtin.category;
        entry.builtin = true;
        for (const auto& [section, source] : builtin.sections) entry.sections.emplace(section, source);
        for (const auto& [uniform, values] : builtin.thumbnailValues) entry.thumbnailValues.emplace(uniform, values);
        const auto thumbnail = thumbnailRegistry().find(entry.name);
        if (thumbnail != thumbnailRegistry().end()) entry.thumbnail = thumbnail->second;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void LumethLocalCatalog::setBuiltinThumbnail(LumethThumbnail image, const std::string& name) {
    if (!image) return;
    const std::lock_guard lock(thumbnailRegistryMutex());
    thumbnailRegistry()[name] = std::move(image);
}

}  // namespace vantrel
