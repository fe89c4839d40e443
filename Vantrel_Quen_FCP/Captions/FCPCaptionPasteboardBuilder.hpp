#pragma once

#include "Vantrel_Quen_FCP/CaptionData/CaptionFormat.hpp"
#include "Vantrel_Quen_FCP/Captions/PasteboardArchiveError.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Turns timed caption texts into the editing host's native pasteboard payload for captions, so
// they arrive on its timeline as native captions of the chosen format when dragged or pasted.
//
// The payload starts from the template "BasicCaptionTemplate.plist", a payload the host produced
// that holds one caption per format. The caption of the chosen format is the pattern: it is filled
// for the first entry and its objects (less those every caption shares: class descriptions,
// attributes, time ranges, region strings and its role) are copied for every further entry. The
// container's anchored list then lists the new captions in start order, and the container's and
// the sequence's ranges span them. Times are whole frames of the frame duration; captions never
// run into the next one and last at least one frame. A CEA-608 caption with line breaks gets one
// item per line, bottom-aligned on rows 16 − n … 15, each with a ruby list of its own.
//
// Every call loads the template afresh and keeps nothing. Any thread.
namespace vantrel::FCPCaptionPasteboardBuilder {

inline constexpr const char* kTemplateName = "BasicCaptionTemplate";

struct Entry {
    std::string text;      // "\n" between caption lines
    double startTime = 0;  // seconds; the build adds the timeline offset
    double duration = 0;   // seconds
};

// The role identifier the template's caption of each format carries.
std::string roleIdentifier(CaptionFormat format);

// The payload for the entries, with the template from the extension's bundle (first form) or from
// the given bundle folder. Nothing when there are no entries. Throws PasteboardArchiveError:
// templateMissing; templateDamaged when the template has no caption of the format's role, no
// container or no sequence; indexOutOfRange when it refers to objects it does not hold;
// invalidTime for an entry time, length or offset that is infinite or not a number; unwritable.
std::optional<std::vector<std::uint8_t>> build(const std::vector<Entry>& entries, CaptionFormat format,
                                               const std::string& frameDuration, double timelineOffset);
std::optional<std::vector<std::uint8_t>> build(const std::vector<Entry>& entries, CaptionFormat format,
                                               const std::string& frameDuration, double timelineOffset,
                                               const std::optional<std::filesystem::path>& templateBundle);

}  // namespace vantrel::FCPCaptionPasteboardBuilder
