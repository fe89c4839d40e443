#include "VantrelKit/QVSourceRequests.hpp"

#include <filesystem>
#include <system_error>

#include "Platform/Foundation/FileLocations.hpp"

namespace vantrel {

namespace {
constexpr std::string_view kAppGroupIdentifier = "group.com.vantrel";
}  // namespace

std::vector<FxImageTileRequest> QVBuildSourceRequests(FxTime renderTime, const std::string&, const QVRenderCache&,
                                                      const QVSourceRequestMaker& maker) {
    if (!maker) return {};
    return {maker(renderTime)};
}

namespace {

std::string miniViewerFile(std::string_view tag, std::string_view kind, std::string_view instanceUUID) {
    if (instanceUUID.empty()) return {};
    std::filesystem::path folder;
    if (auto container = appGroupContainer(kAppGroupIdentifier)) {
        folder = *container;
    } else {
        std::error_code error;
        folder = std::filesystem::temp_directory_path(error);
        if (error) folder = "/tmp";
    }
    std::string name(tag);
    name += "-miniviewer-";
    name += kind;
    name += "-";
    name += instanceUUID;
    name += ".json";
    return (folder / "MiniViewer" / name).string();
}

}  // namespace

std::string QVMiniViewerFeedRequestPath(std::string_view tag, std::string_view instanceUUID) {
    return miniViewerFile(tag, "request", instanceUUID);
}

std::string QVMiniViewerFeedDescriptorPath(std::string_view tag, std::string_view instanceUUID) {
    return miniViewerFile(tag, "feed", instanceUUID);
}

}  // namespace vantrel
