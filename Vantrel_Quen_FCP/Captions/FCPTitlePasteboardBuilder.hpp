#pragma once

#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPTitleEffectValues.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Turns timed title texts into the editing host's native pasteboard payload for titles: one title
// clip per entry, each carrying its effect values (text, font, size, colour, per-word curve), in
// groups that each become one connected storyline of titles with gap clips between them.
//
// The payload starts from "BasicTitleTemplate.plist", a title payload of a single Basic Title, and
// is edited at fixed object positions: the template's own title (the 24 objects of the title group)
// serves the first entry and is copied for every further one; the classes, the effect's file and
// identifier, and the shared strings stay shared. Built-in titles take their text parameter from
// "BasicTitleOzml.xml" beside the template.
//
// Times are whole frames of the frame duration, counted from the timeline offset. A title whose end
// frame is not after its start frame is left out, and so is a group left without titles. Every
// call opens the template afresh and keeps nothing. Any thread.
namespace vantrel::FCPNativePasteboardBuilder {

inline constexpr const char* kTitleTemplateName = "BasicTitleTemplate";
inline constexpr const char* kTitleOzmlName = "BasicTitleOzml";
// The role identifier of the titles the tool places, and that of the drag probe.
inline constexpr const char* kTitleRoleIdentifier = "V+jNwYwqOSfaYFNdk7x48qw";
inline constexpr const char* kProbeRoleIdentifier = "VaUwsjFSHS5Cpf3PuyPV0Cw";

// Positions of the template's objects that the build edits or refers to.
namespace TitleTemplateObject {
inline constexpr ObjectIndex topLevelItems = 4;
inline constexpr ObjectIndex persistentIDs[] = {6, 11};
inline constexpr ObjectIndex rangeFromZero = 8;
inline constexpr ObjectIndex gapName = 12;
inline constexpr ObjectIndex overallRange = 13;
inline constexpr ObjectIndex storylines = 14;
inline constexpr ObjectIndex title = 15;
inline constexpr ObjectIndex titleName = 17;
inline constexpr ObjectIndex titleRange = 19;
inline constexpr ObjectIndex effect = 22;
inline constexpr ObjectIndex effectFileURL = 24;
inline constexpr ObjectIndex effectID = 27;
inline constexpr ObjectIndex arrayClass = 38;
inline constexpr ObjectIndex position = 54;
inline constexpr ObjectIndex role = 59;
inline constexpr ObjectIndex effectValueArrayClass = 61;
inline constexpr ObjectIndex gapClass = 62;
inline constexpr ObjectIndex unclippedStart = 66;
inline constexpr ObjectIndex videoProps = 67;
inline constexpr ObjectIndex storylineClass = 87;
// The objects of one title clip, copied for each further entry.
inline constexpr ObjectIndex titleGroup[] = {15, 16, 17, 19, 20, 21, 22, 23, 26, 31, 32, 33,
                                             37, 40, 41, 45, 46, 48, 51, 52, 54, 59, 83, 84};
}  // namespace TitleTemplateObject

// The payload of the titles, with the templates from the extension's bundle (first form) or from the
// given folder. `starts` gives each group's start in seconds (a group beyond the list starts at its
// first title); `frameDuration` is "num/dens"; `extraValues` go with template information only.
// Nothing when no title remains. Throws PasteboardArchiveError: templateMissing (either resource
// missing or unreadable), templateDamaged, indexOutOfRange for a template shorter than the objects
// used, invalidTime for a time that is infinite or not a number, unwritable.
std::optional<std::vector<std::uint8_t>> build(const std::vector<std::vector<TitleEntry>>& groups,
                                               const std::optional<std::vector<double>>& starts, const Style& style,
                                               const std::string& frameDuration,
                                               const std::optional<TemplateInfo>& templateInfo, double offsetSeconds,
                                               const std::vector<EffectValueEntry>& extraValues,
                                               const std::string& roleIdentifier);
std::optional<std::vector<std::uint8_t>> build(const std::vector<std::vector<TitleEntry>>& groups,
                                               const std::optional<std::vector<double>>& starts, const Style& style,
                                               const std::string& frameDuration,
                                               const std::optional<TemplateInfo>& templateInfo, double offsetSeconds,
                                               const std::vector<EffectValueEntry>& extraValues,
                                               const std::string& roleIdentifier,
                                               const std::optional<std::filesystem::path>& templateBundle);

// The steps of the build; each edits the object list in place.
//
// Writes `value="<y>"` into the position text of the data object at the index: over the template's
// default value when it holds one, else over the last value attribute. Objects that are not UTF-8
// data are left alone.
void setPositionValue(PlistArray& objects, ObjectIndex index, double y);
// Appends a gap clip of the frames and returns its index.
ObjectIndex appendGap(PlistArray& objects, std::int64_t frames, std::int64_t numerator, std::int64_t denominator,
                      double offsetSeconds);
// Appends one effect value of the class at `valueClass` and returns its index.
ObjectIndex appendEffectValue(PlistArray& objects, ObjectIndex valueClass, const EffectValueEntry& value);
// Appends the values and their array, and points the effect at `target` to it; nothing without values.
void setEffectValues(PlistArray& objects, ObjectIndex valueClass, ObjectIndex target,
                     const std::vector<EffectValueEntry>& values);
// Copies the title group for one more title and returns the copy's title index.
ObjectIndex cloneTitle(PlistArray& objects, const std::string& displayName, const std::string& range,
                       const Style& style, ObjectIndex valueClass, const std::vector<EffectValueEntry>& values);
// Appends a storyline on the lane holding the items, anchored at the time; returns its index.
ObjectIndex appendStoryline(PlistArray& objects, const std::vector<ObjectIndex>& items, std::int64_t lane,
                            double anchorSeconds, std::int64_t numerator, std::int64_t denominator);

// A one-frame Basic Title at 3600 s under the probe's role, which the drag source pastes and undoes
// before a drag. Throws as build does.
std::vector<std::uint8_t> probePayload(const std::optional<std::filesystem::path>& templateBundle);

}  // namespace vantrel::FCPNativePasteboardBuilder
