#include "VantrelKit/QVSourceRequests.hpp"

#include <algorithm>
#include <filesystem>

#include "Platform/Foundation/FileLocations.hpp"
#include "VantrelKit/QVUUID.hpp"

namespace vantrel {

std::vector<FxImageTileRequest> QVBuildSourceRequests(FxTime renderTime, const std::string&, const QVRenderCache&,
                                                      const QVSourceRequestMaker& maker) {
    if (!maker) return {};
    return {maker(renderTime)};
}

namespace {

std::string miniViewerFile(std::string_view tag, std::string_view kind, std::string_view instanceUUID) {
    // The UUID and tag become part of a file name: only a real UUID and a plain tag may.
    const bool plainTag = !tag.empty() && tag.size() <= 32 && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    if (!plainTag || !QVIsValidInstanceUUID(instanceUUID)) return {};
    // Only this user's processes exchange these files: never a fixed name in a shared folder.
    const auto folder = userRuntimeDirectory();
    if (!folder) return {};
    std::string name(tag);
    name += "-miniviewer-";
    name += kind;
    name += "-";
    name += instanceUUID;
    name += ".json";
    return (*folder / name).string();
}

}  // namespace

std::string QVMiniViewerFeedRequestPath(std::string_view tag, std::string_view instanceUUID) {
    return miniViewerFile(tag, "request", instanceUUID);
}

std::string QVMiniViewerFeedDescriptorPath(std::string_view tag, std::string_view instanceUUID) {
    return miniViewerFile(tag, "feed", instanceUUID);
}

}  // namespace vantrel
