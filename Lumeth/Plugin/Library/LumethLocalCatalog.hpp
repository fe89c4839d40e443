#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"

namespace vantrel {

class UserDefaults;

// What a change of the library did: nothing to say when it was made, else why it was not, in words
// for the user.
struct LumethLibraryOutcome {
    std::string failure;
    explicit operator bool() const { return failure.empty(); }
};

// What a save did: the new entry, or why there is none.
struct LumethSaveOutcome {
    std::optional<LumethCatalogEntry> entry;
    std::string failure;
};

// How an install puts its freshly written folder in place of the installed one: an exchange of
// the two in one step, and a plain rename for file systems that cannot exchange (tests replace
// them to make either fail).
struct LumethFolderMoves {
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)> exchange;
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)> rename;
    // exchangePaths and std::filesystem::rename.
    static LumethFolderMoves standard();
};

// The ID a copy of an entry's folder gets: a UUID made from the ID it shared and its own folder
// name, so every process that lists the library gives the copy the same one. Pure; any thread.
std::string LumethDerivedEntryID(std::string_view sharedID, std::string_view folderName);

// The user's shader library on disk: one folder per entry inside the root, named by the entry's ID,
// holding "metadata.json", one "<section>.glsl" file per non-empty section and "preview.jpg".
// Every call reads or writes the disk; nothing is cached, and every record is built afresh.
//
// Writes replace files atomically. A folder that does not read as an entry (no metadata, metadata
// that is not a JSON object, no single "#template" line in its Image section) is left as it is and
// reported in the log, never removed or overwritten by an install. A file larger than an entry's
// files may be (a section source above 1 MiB, a preview above 16 MiB, metadata above 256 KiB, the
// limits of a community download) is not read: the entry lists without it. File-system errors are
// logged, not thrown; each method's result says what happened, and the changes the user asks for
// say why they failed. Main thread; several processes may share one library (installs stage their
// folders under names of their own, the favourites change under the settings' lock).
class LumethLocalCatalog {
public:
    // The user's library: "Vantrel/Shaders" in the Application Support folder, with the favourites
    // in the shared user defaults.
    static LumethLocalCatalog& shared();

    // A library at `root`, with the favourites in `defaults` (tests use temporary ones).
    LumethLocalCatalog(std::filesystem::path root, UserDefaults& defaults,
                       LumethFolderMoves moves = LumethFolderMoves::standard());

    // The root folder, created with any missing parents on every call.
    std::filesystem::path rootDirectory() const;

    // Every readable entry, newest folder first. No two have one ID: where folders share one (the
    // user copied an entry's folder), the folder named by the ID keeps it (else the first by name)
    // and each other gets an ID of its own, made from the shared ID and its folder name, so every
    // listing in every process gives it the same; the new ID is written to its metadata.
    std::vector<LumethCatalogEntry> entries() const;
    // One line "name:seconds" per visible folder of the root (modification time in seconds since
    // 2001-01-01 UTC, six decimals), sorted and joined with line feeds; empty for an empty library.
    std::string entriesFingerprint() const;
    // The entry in `folder`, or nothing when it is not one.
    std::optional<LumethCatalogEntry> entryAtDirectory(const std::filesystem::path& folder) const;

    // Saves the user's own shader under a new UUID. No entry (and nothing left on disk) when its
    // Image section has no category or a section cannot be written; the failure then names the
    // folder that cannot be written and why.
    LumethSaveOutcome saveShaderNamed(std::string_view name, std::string_view author,
                                      const std::map<std::string, std::string>& sections,
                                      const std::optional<std::string>& previewJPEG);
    // Installs (or updates) a community entry in the folder named by its ID. The new folder is
    // written aside and swapped in whole; where the file system cannot exchange two folders in one
    // step, the installed folder is moved aside first and put back if the new one cannot take its
    // place, so the installed copy is never lost. Fails, with nothing changed, when the ID is not
    // a plain folder name (or starts with "." like the library's own working folders), the Image
    // section has no category, the folder of that name holds something other than an installed
    // community entry of that ID (the user's own entry, a damaged one), or the files cannot be
    // written or swapped in. Only staging folders whose install died are cleared, never one that
    // another process is still writing.
    LumethLibraryOutcome installCommunityID(std::string_view communityID, std::string_view name,
                                            std::string_view author, std::int64_t version,
                                            const std::map<std::string, std::string>& sections,
                                            const std::optional<std::string>& previewJPEG);
    // The version of the installed community entry of that ID; 0 when there is none.
    std::int64_t installedVersionForID(std::string_view entryID) const;
    // Both act on the entry's own folder (its folderPath), never on another folder that carries the
    // same ID (a copy the user made keeps it), and only on a folder directly inside the root.
    // Renaming stores the trimmed name in the folder's metadata, keeping its other keys; a blank
    // name changes nothing. Deleting takes the folder out of the library in one step before it is
    // removed, so a folder that cannot be taken out is left whole. A failure (metadata that does not
    // read, a folder that cannot be written) says why.
    LumethLibraryOutcome renameEntry(const LumethCatalogEntry& entry, std::string_view newName);
    LumethLibraryOutcome deleteEntry(const LumethCatalogEntry& entry);

    bool isFavorite(std::string_view entryID) const;
    // Appends an absent ID to the favourites, or removes every copy of a present one, reading and
    // writing under the settings' lock so a toggle in another process is never lost.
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

    // Whether an ID may name a folder inside the root: one path component that does not start with
    // "." (the library's own working folders do).
    static bool isPlainEntryID(std::string_view entryID);

private:
    // Gives every folder but one of each shared ID an ID of its own (see entries()).
    void giveCopiesIDsOfTheirOwn(std::vector<std::pair<std::optional<double>, LumethCatalogEntry>>& dated) const;
    std::optional<std::filesystem::path> folderForID(std::string_view entryID) const;
    // The entry's folder when it lies directly inside the root.
    std::optional<std::filesystem::path> folderOfEntry(const LumethCatalogEntry& entry) const;
    // Puts `staging` in place of the installed `folder`, and the old files where nothing lists
    // them (in `staging` after an exchange, removed after a two-step swap). Throws
    // std::filesystem::filesystem_error with the installed folder still whole.
    void swapInFolder(const std::filesystem::path& staging, const std::filesystem::path& folder) const;
    // Why a section or the preview could not be written; nothing to say when all were.
    LumethLibraryOutcome writeEntryFiles(const std::filesystem::path& folder, const std::map<std::string, std::string>& sections,
                         const std::optional<std::string>& previewJPEG) const;

    std::filesystem::path root_;
    UserDefaults& defaults_;
    LumethFolderMoves moves_;
};

}  // namespace vantrel
