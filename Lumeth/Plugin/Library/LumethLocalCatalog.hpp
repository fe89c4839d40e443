#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"

namespace vantrel {

class UserDefaults;

// The user's shader library on disk: one folder per entry inside the root, named by the entry's ID,
// holding "metadata.json", one "<section>.glsl" file per non-empty section and "preview.jpg".
// Every call reads or writes the disk; nothing is cached, and every record is built afresh.
//
// Writes replace files atomically. A folder that does not read as an entry (no metadata, metadata
// that is not a JSON object, no single "#template" line in its Image section) is left as it is and
// reported in the log, never removed or overwritten by an install. File-system errors are logged,
// not thrown; each method's result says what happened. Main thread (the class takes no lock).
class LumethLocalCatalog {
public:
    // The user's library: "Vantrel/Shaders" in the Application Support folder, with the favourites
    // in the shared user defaults.
    static LumethLocalCatalog& shared();

    // A library at `root`, with the favourites in `defaults` (tests use temporary ones).
    LumethLocalCatalog(std::filesystem::path root, UserDefaults& defaults);

    // The root folder, created with any missing parents on every call.
    std::filesystem::path rootDirectory() const;

    // Every readable entry, newest folder first.
    std::vector<LumethCatalogEntry> entries() const;
    // One line "name:seconds" per visible folder of the root (modification time in seconds since
    // 2001-01-01 UTC, six decimals), sorted and joined with line feeds; empty for an empty library.
    std::string entriesFingerprint() const;
    // The entry in `folder`, or nothing when it is not one.
    std::optional<LumethCatalogEntry> entryAtDirectory(const std::filesystem::path& folder) const;

    // Saves the user's own shader under a new UUID; nothing (and nothing left on disk) when its Image
    // section has no category or a section cannot be written.
    std::optional<LumethCatalogEntry> saveShaderNamed(std::string_view name, std::string_view author,
                                                      const std::map<std::string, std::string>& sections,
                                                      const std::optional<std::string>& previewJPEG);
    // Installs (or updates) a community entry in the folder named by its ID. The new folder is
    // written aside and swapped in whole. False, with nothing changed, when the ID is not a plain
    // folder name, the Image section has no category, or the folder of that name holds something
    // other than an installed community entry of that ID (the user's own entry, a damaged one).
    bool installCommunityID(std::string_view communityID, std::string_view name, std::string_view author,
                            std::int64_t version, const std::map<std::string, std::string>& sections,
                            const std::optional<std::string>& previewJPEG);
    // The version of the installed community entry of that ID; 0 when there is none.
    std::int64_t installedVersionForID(std::string_view entryID) const;
    // Stores the trimmed name in the entry's metadata, keeping its other keys; a blank name, or an
    // entry whose metadata does not read, changes nothing.
    void renameEntryID(std::string_view entryID, std::string_view newName);
    void deleteEntryID(std::string_view entryID);

    bool isFavorite(std::string_view entryID) const;
    // Appends an absent ID to the favourites, or removes every copy of a present one.
    void toggleFavorite(std::string_view entryID);
    // The favourite IDs sorted and joined with ","; empty when there are none.
    std::string favoritesFingerprint() const;

    // The entry folder's files for publishing, by name: its section files (formatted, directives
    // tidied) and the preview its metadata names. Hidden and stray files, links and folders are left
    // out, so publishing never sends a file that is not the entry's own.
    std::map<std::string, std::string> publishFilesForEntry(const LumethCatalogEntry& entry) const;

    // The four built-in entries ("Plasma", "Frame", "Magic Move", "Color Transform"), built afresh
    // with the thumbnails stored so far.
    std::vector<LumethCatalogEntry> builtinEntries() const;
    // Stores a built-in entry's thumbnail under its display name, for the process's life; a null
    // image keeps the earlier one.
    static void setBuiltinThumbnail(LumethThumbnail image, const std::string& name);

    // Whether an ID may name a folder inside the root: one path component, not "." or "..".
    static bool isPlainEntryID(std::string_view entryID);

private:
    std::optional<std::filesystem::path> folderForID(std::string_view entryID) const;
    // False when a section could not be written.
    bool writeEntryFiles(const std::filesystem::path& folder, const std::map<std::string, std::string>& sections,
                         const std::optional<std::string>& previewJPEG) const;

    std::filesystem::path root_;
    UserDefaults& defaults_;
};

}  // namespace vantrel
