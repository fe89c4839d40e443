#pragma once

#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class AudioModel;

// Bringing a dropped project into the tool model. Main thread only.
namespace ProjectImport {

// The analysis tool's pending republish request for a project: the indices of the clips a plug-in
// asked to publish again, or nothing.
using PendingRepublishClips = std::function<std::optional<std::set<std::int64_t>>(
    const std::optional<std::string>& projectName, const std::vector<FCPXMLParser::AudioClip>& clips)>;

// The format used when the document gives none: 1080p at 60 frames per second.
FCPXMLParser::ProjectFormat defaultProjectFormat();

// Replaces the model's project with the document's: its dialogue clips, every clip whose media
// exists (the others are listed by name), the drop items, the format and the export size and rate
// derived from it. The selections start empty; the analysis tool selects every clip unless a
// republish request names some. Never fails.
void loadProject(AudioModel& model, const XMLDocument& document,
                 const PendingRepublishClips& pendingRepublishClips = nullptr);

// A drop the tool refuses (a library or an event): the previous project is cleared entirely, so no
// list, selection, drop item or format of it stays behind. The export settings stay.
void refuseDrop(AudioModel& model);

}  // namespace ProjectImport

}  // namespace vantrel
