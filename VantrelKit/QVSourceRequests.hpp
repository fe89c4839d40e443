#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/FxPlug/FxImageTile.hpp"
#include "VantrelKit/QVRenderCache.hpp"

namespace vantrel {

// Makes the request for one clip frame at a time; the plug-in decides the request's form.
using QVSourceRequestMaker = std::function<FxImageTileRequest(FxTime time)>;

// The kit's own requests for the clip before a render: the clip at the render time, made by
// `maker`. `requestPath` names the file where the inspector's mini viewer leaves the frames it
// wants; this build has no mini viewer, so the file is not read and no other frames are asked for.
// Any render thread.
std::vector<FxImageTileRequest> QVBuildSourceRequests(FxTime renderTime, const std::string& requestPath,
                                                      const QVRenderCache& cache, const QVSourceRequestMaker& maker);

// The file of an instance's mini-viewer frame requests: "<tag>-miniviewer-request-<UUID>.json" in
// the user's private runtime folder (userRuntimeDirectory). Empty, so that no file is read or
// written, when the UUID is not a valid UUID (QVIsValidInstanceUUID), the tag is not lower-case
// letters and digits, or there is no private runtime folder.
std::string QVMiniViewerFeedRequestPath(std::string_view tag, std::string_view instanceUUID);
// The file that describes an instance's mini-viewer feed: "<tag>-miniviewer-feed-<UUID>.json" in
// the same folder, empty in the same cases.
std::string QVMiniViewerFeedDescriptorPath(std::string_view tag, std::string_view instanceUUID);

// A file that processes of this user share about one instance (a selection, for instance):
// "<stem>-<UUID>.json" in the private runtime folder, or "<stem>.json" there for an empty UUID when
// the instances without one may share it. Empty when the stem is not lower-case letters, digits
// and "-", the UUID is neither valid nor (where allowed) empty, or there is no runtime folder.
enum class QVSharedWithoutUUID { no, yes };
std::string QVInstanceRuntimeFilePath(std::string_view stem, std::string_view instanceUUID,
                                      QVSharedWithoutUUID sharedWithoutUUID);

}  // namespace vantrel
