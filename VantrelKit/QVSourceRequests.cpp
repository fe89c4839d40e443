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

// A plug-in's tag names its files: lower-case letters and digits only.
bool plainTag(std::string_view tag) {
    return !tag.empty() && tag.size() <= 32 &&
           std::all_of(tag.begin(), tag.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

}  // namespace

std::string QVInstanceRuntimeFilePath(std::string_view stem, std::string_view instanceUUID,
                                      QVSharedWithoutUUID sharedWithoutUUID) {
    // The stem and UUID become a file name: only a plain stem and a real UUID may.
    const bool plainStem = !stem.empty() && stem.size() <= 64 && std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    const bool sharedName = instanceUUID.empty() && sharedWithoutUUID == QVSharedWithoutUUID::yes;
    if (!plainStem || (!sharedName && !QVIsValidInstanceUUID(instanceUUID))) return {};
    // Only this user's processes exchange these files: never a fixed name in a shared folder.
    const auto folder = userRuntimeDirectory();
    if (!folder) return {};
    std::string name(stem);
    if (!sharedName) {
        name += "-";
        name += instanceUUID;
    }
    return (*folder / (name + ".json")).string();
}

std::string QVMiniViewerFeedRequestPath(std::string_view tag, std::string_view instanceUUID) {
    if (!plainTag(tag)) return {};
    return QVInstanceRuntimeFilePath(std::string(tag) + "-miniviewer-request", instanceUUID, QVSharedWithoutUUID::no);
}

std::string QVMiniViewerFeedDescriptorPath(std::string_view tag, std::string_view instanceUUID) {
    if (!plainTag(tag)) return {};
    return QVInstanceRuntimeFilePath(std::string(tag) + "-miniviewer-feed", instanceUUID, QVSharedWithoutUUID::no);
}

}  // namespace vantrel
