/*
 * Turns an entry's parsed metadata and file list into a CommunityEntry with ready raw-content
 * addresses. CommunityAssembleEntry first rejects unusable input, then copies the known members
 * with a fallback for each, and finally filters the files. It sends no request and keeps no state,
 * so the result depends on the arguments alone.
 */
#include "Lumeth/Plugin/Community/CommunityEntry.hpp"

#include <cmath>
#include <sstream>

namespace vantrel {

std::string CommunityMetadataText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) {
        // Fifteen significant digits hide binary rounding noise: the sum of 0.1 and 0.2 prints as
        // "0.3", and 2.0 prints as "2", where dump() would give "2.0".
        std::ostringstream text;
        text.precision(15);
        text << value.get<double>();
        return text.str();
    }
    return value.dump();
}

namespace {

// "version" counts only when it is an integral number that fits.
std::int64_t versionOf(const nlohmann::json& metadata) {
    const auto found = metadata.find("version");
    if (found == metadata.end() || !found->is_number()) return 1;
    if (found->is_number_integer()) {
        if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return 1;
        return found->get<std::int64_t>();
    }
    const double value = found->get<double>();
    // The bound stays below INT64_MAX (about 9.22e18), so the cast cannot overflow. 2.0 gives 2,
    // while 1.5 and 1e19 fall back to 1.
    if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) >= 9.2e18) return 1;
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<CommunityEntry> CommunityAssembleEntry(const CommunityRepo& repo, std::string_view idDirectory,
                                                     std::string_view folder, const nlohmann::json& metadata,
                                                     const std::vector<std::string>& files, CommunityFileSource source) {
    if (!metadata.is_object()) return std::nullopt;
    const auto name = metadata.find("name");
    if (name == metadata.end() || !name->is_string()) return std::nullopt;
    // Only these two names become part of addresses, so only they must be plain; "name" may hold
    // any text.
    if (!CommunityIsPlainName(idDirectory) || !CommunityIsPlainName(folder)) return std::nullopt;
    CommunityEntry entry;
    const auto id = metadata.find("id");
    entry.id = id != metadata.end() && id->is_string() ? id->get<std::string>() : std::string(idDirectory);
    entry.name = name->get<std::string>();
    const auto author = metadata.find("author");
    entry.author = author != metadata.end() && author->is_string() ? author->get<std::string>() : "";
    entry.version = versionOf(metadata);
    entry.folderName = std::string(folder);
    for (const auto& [key, value] : metadata.items()) entry.metadata[key] = CommunityMetadataText(value);
    const std::string folderPath = repo.catalogFolder + "/" + std::string(idDirectory) + "/" + std::string(folder);
    // A preview outside the entry folder is no preview of this entry.
    if (const auto preview = metadata.find("preview");
        preview != metadata.end() && preview->is_string() && CommunityIsPlainName(preview->get<std::string>())) {
        entry.previewURL = repo.rawURL(folderPath + "/" + preview->get<std::string>());
    }
    // The trailing slash keeps a sibling folder such as "Glow2" from matching "Glow". In a tree
    // listing, ".../Glow/main.txt" leaves "main.txt", while ".../Glow/img/a.png" leaves
    // "img/a.png", which is not directly in the folder.
    const std::string prefix = folderPath + "/";
    for (const std::string& file : files) {
        if (source == CommunityFileSource::index) {
            if (CommunityIsPlainName(file)) entry.files.push_back({file, repo.rawURL(prefix + file)});
        } else if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0) {
            const std::string rest = file.substr(prefix.size());
            if (CommunityIsPlainName(rest)) entry.files.push_back({rest, repo.rawURL(file)});
        }
    }
    return entry;
}

}  // namespace vantrel
