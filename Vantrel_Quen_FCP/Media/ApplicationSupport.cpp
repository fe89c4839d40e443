/*
 * Builds the path from a folder looked up afresh on each call.
 */
#include "Vantrel_Quen_FCP/Media/ApplicationSupport.hpp"

#include "Platform/Foundation/FileLocations.hpp"

namespace vantrel {

std::optional<std::filesystem::path> applicationSupportURL(const std::string& filename) {
    const auto folder = applicationSupportDirectory();
    if (folder.empty()) {
        return std::nullopt;
    }
    // The name must be relative, since joining an absolute path drops the folders before it.
    return folder / "Vantrel" / filename;
}

}  // namespace vantrel
