#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Community/CommunityRepo.hpp"

namespace vantrel {

// One file of a community entry: its name inside the entry folder (also the key its bytes are
// delivered under) and its raw-content address.
struct CommunityFile {
    std::string name;
    std::string downloadURL;
    friend bool operator==(const CommunityFile&, const CommunityFile&) = default;
};

// One entry of a community catalogue, as the catalogue index or the entry's "metadata.json"
// describes it. A value; any thread.
struct CommunityEntry {
    std::string id;
    std::string name;
    std::string author;
    std::int64_t version = 1;
    std::string folderName;
    std::map<std::string, std::string> metadata;  // every metadata member as text
    std::optional<std::string> previewURL;
    std::vector<CommunityFile> files;
};

// Builds the entry of id directory `idDirectory` whose entry folder is `folder`, from its metadata
// and its files' paths: with `filesFromIndex` the names listed in the index (relative to the entry
// folder), otherwise the repository paths of the blobs the tree listing holds for the id directory
// (only those directly in the entry folder count). Nothing without a string "name", or when the id
// directory or entry folder is not a plain name. File names that are not plain are left out, so a
// file can never be delivered under a name that leaves the entry's folder.
enum class CommunityFileSource { index, tree };
std::optional<CommunityEntry> CommunityAssembleEntry(const CommunityRepo& repo, std::string_view idDirectory,
                                                     std::string_view folder, const nlohmann::json& metadata,
                                                     const std::vector<std::string>& files, CommunityFileSource source);

// A metadata value as text: strings as they are, numbers in decimal ("2", "1.5"), booleans as "1"
// and "0", anything else as its JSON text.
std::string CommunityMetadataText(const nlohmann::json& value);

// The bridge form of an entry for the plug-in's view code; made only by the client bridge, from a
// record it keeps whole for a later download. Immutable; any thread.
class QVCommunityEntry {
public:
    explicit QVCommunityEntry(CommunityEntry entry) : entry_(std::move(entry)) {}

    const std::string& entryID() const { return entry_.id; }
    const std::string& name() const { return entry_.name; }
    const std::string& author() const { return entry_.author; }
    std::int64_t version() const { return entry_.version; }
    const std::string& folderName() const { return entry_.folderName; }
    const std::optional<std::string>& previewURLString() const { return entry_.previewURL; }
    const std::map<std::string, std::string>& metadata() const { return entry_.metadata; }
    const CommunityEntry& entry() const { return entry_; }

private:
    CommunityEntry entry_;
};

}  // namespace vantrel
