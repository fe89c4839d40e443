#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "Lumeth/Plugin/Core/LumethBuiltinEntries.hpp"
#include "Lumeth/Plugin/Render/QVGLSLFormatter.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveTidy.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderSections.hpp"
#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileLocations.hpp"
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
// Folders an install writes before swapping them in; never listed, and removed when left behind.
constexpr std::string_view kStagingPrefix = ".lumeth-staging-";
// Where an install keeps the installed folder of an ID while it swaps in a new one on a file system
// that cannot exchange two folders in one step. Listed in place of the installed folder while that
// one is missing (an install that died mid-swap), and put back by the next install of the ID.
constexpr std::string_view kPreviousPrefix = ".lumeth-previous-";
// Seconds from 1970-01-01 to 2001-01-01, the epoch of the fingerprint's times.
constexpr double kReferenceDateOffset = 978307200.0;

void logWarning(const std::string& message) {
    QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[Library] " + message);
}

std::optional<nlohmann::json> readMetadata(const fs::path& folder) {
    const auto bytes = readFileContents(folder / kMetadataFile);
    if (!bytes) return std::nullopt;
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// Pretty-printed, keys sorted (nlohmann's object keeps them sorted), replaced in one step.
bool writeMetadata(const fs::path& folder, const nlohmann::json& metadata) {
    try {
        writeFileAtomically(folder / kMetadataFile, metadata.dump(2) + "\n");
        return true;
    } catch (const fs::filesystem_error& error) {
        logWarning("Cannot write the metadata of " + folder.string() + ": " + error.what());
        return false;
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

bool LumethLocalCatalog::isPlainEntryID(std::string_view entryID) { return isPlainFileName(entryID); }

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
        auto text = readFileContents(item.path());
        if (text && isValidUTF8(*text)) entry.sections[*section] = std::move(*text);
    }
    const auto image = entry.sections.find("Image");
    const auto category =
        image == entry.sections.end() ? std::nullopt : LumethTemplateCategoryForSource(image->second);
    if (!category) return std::nullopt;
    entry.category = *category;
    return entry;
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

bool LumethLocalCatalog::writeEntryFiles(const fs::path& folder, const std::map<std::string, std::string>& sections,
                                         const std::optional<std::string>& previewJPEG) const {
    bool sectionsWritten = true;
    for (const auto& [section, text] : sections) {
        if (text.empty()) continue;
        const auto fileName = LumethSectionFileName(section);
        // A section's file stays inside the entry: a name that would reach elsewhere is not written.
        if (!fileName || !isPlainFileName(*fileName)) {
            logWarning("The section '" + section + "' has no file name of its own; it is not saved.");
            sectionsWritten = false;
            continue;
        }
        try {
            writeFileAtomically(folder / *fileName, text);
        } catch (const fs::filesystem_error& error) {
            logWarning("Cannot write " + (folder / *fileName).string() + ": " + error.what());
            sectionsWritten = false;
        }
    }
    if (previewJPEG) {
        try {
            writeFileAtomically(folder / kPreviewFile, *previewJPEG);
        } catch (const fs::filesystem_error& error) {
            logWarning("Cannot write the preview in " + folder.string() + ": " + error.what());
        }
    }
    return sectionsWritten;
}

std::optional<LumethCatalogEntry> LumethLocalCatalog::saveShaderNamed(std::string_view name, std::string_view author,
                                                                      const std::map<std::string, std::string>& sections,
                                                                      const std::optional<std::string>& previewJPEG) {
    const auto image = sections.find("Image");
    const auto category = image == sections.end() ? std::nullopt : LumethTemplateCategoryForSource(image->second);
    if (!category) return std::nullopt;
    const std::string entryID = newUUIDString();
    const fs::path folder = rootDirectory() / entryID;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        logWarning("Cannot create the entry folder " + folder.string() + ": " + error.message());
        return std::nullopt;
    }
    // An entry missing one of its sections is no saved shader: the half-written folder goes.
    if (!writeEntryFiles(folder, sections, previewJPEG)) {
        fs::remove_all(folder, error);
        return std::nullopt;
    }
    writeMetadata(folder, {{"author", std::string(author)},
                           {"category", *category},
                           {"id", entryID},
                           {"name", std::string(name)},
                           {"preview", kPreviewFile},
                           {"version", 1}});
    return entryAtDirectory(folder);
}

LumethInstallOutcome LumethLocalCatalog::installCommunityID(std::string_view communityID, std::string_view name,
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
    // Staging folders that an interrupted install left behind hold nothing anyone needs.
    for (const auto& item : listFolder(root)) {
        if (item.path().filename().string().starts_with(kStagingPrefix)) fs::remove_all(item.path(), error);
    }
    const fs::path staging = root / (std::string(kStagingPrefix) + newUUIDString());
    fs::create_directory(staging, error);
    if (error) {
        logWarning("Cannot create " + staging.string() + ": " + error.message());
        return {"The shader library folder cannot be written (" + error.message() + ")."};
    }
    const bool written = writeEntryFiles(staging, sections, previewJPEG) && writeMetadata(staging, {{"author", std::string(author)},
                                                 {"category", *category},
                                                 {"community", true},
                                                 {"id", id},
                                                 {"name", std::string(name)},
                                                 {"preview", kPreviewFile},
                                                 {"version", version}});
    if (!written) {
        fs::remove_all(staging, error);
        return {"The shader's files could not be written to your library."};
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

void LumethLocalCatalog::renameEntry(const LumethCatalogEntry& entry, std::string_view newName) {
    const std::string trimmed = trimWhitespaceAndNewlines(newName);
    if (trimmed.empty()) return;
    const auto folder = folderOfEntry(entry);
    if (!folder) return;
    auto metadata = readMetadata(*folder);
    if (!metadata) {
        logWarning("Cannot rename " + folder->string() + ": its metadata does not read.");
        return;
    }
    (*metadata)["name"] = trimmed;
    writeMetadata(*folder, *metadata);
}

void LumethLocalCatalog::deleteEntry(const LumethCatalogEntry& entry) {
    const auto folder = folderOfEntry(entry);
    if (!folder) return;
    std::error_code error;
    fs::remove_all(*folder, error);
    if (error) logWarning("Cannot delete " + folder->string() + ": " + error.message());
}

bool LumethLocalCatalog::isFavorite(std::string_view entryID) const {
    const auto favorites = defaults_.stringArray(kFavoritesKey).value_or(std::vector<std::string>{});
    return std::find(favorites.begin(), favorites.end(), entryID) != favorites.end();
}

void LumethLocalCatalog::toggleFavorite(std::string_view entryID) {
    auto favorites = defaults_.stringArray(kFavoritesKey).value_or(std::vector<std::string>{});
    const auto removed = std::remove(favorites.begin(), favorites.end(), entryID);
    if (removed == favorites.end()) {
        favorites.emplace_back(entryID);
    } else {
        favorites.erase(removed, favorites.end());
    }
    try {
        defaults_.set(kFavoritesKey, favorites);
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
        auto bytes = readFileContents(item.path());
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
