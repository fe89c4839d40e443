#pragma once

#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLResources.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Readers of a clip element's audio description: which sources are on and with which roles and
// channels, whether the clip is dialogue, audible or silenced, its Audio Unit effects, its volume
// and fades, and the enhancement adjustments that nothing here applies. Each reader is a pure
// function of one element (and a resource table where it says so); none fails: whatever is missing
// or unreadable yields nothing, false, or a skipped item. Any thread.
namespace vantrel::FCPXMLParser {

// Effect id to Audio Unit effect resource.
using EffectIndex = std::unordered_map<std::string, AudioEffectResource, TextHash, std::equal_to<>>;

// A clip element with what the readers below look for among its children, found in one pass over
// them. A walk asks several things of each clip (is it audible, dialogue, silenced; its volume,
// fades, filters, channels and role) that would otherwise each scan the children again, so it
// makes one of these per clip and hands it to every reader. A bare element converts to one, which
// suits a single question. Like a node, it refers into its document.
class ClipAudio {
public:
    // Implicit on purpose: every reader takes a bare clip element as well.
    ClipAudio(const XMLNode& clip);

    const XMLNode& element() const { return clip_; }
    // The first "adjust-volume" child.
    const std::optional<XMLNode>& adjustVolume() const { return adjustVolume_; }
    // Whether there is any "filter-audio" child.
    bool hasFilters() const { return hasFilters_; }
    // The "audio-channel-source" children, in document order.
    XMLNode::ElementRange sources() const;
    // True when the clip lists channel sources and none of them is active: its audio is switched off.
    bool allSourcesInactive() const { return firstSource_ && activeSourceCount_ == 0; }
    int activeSourceCount() const { return activeSourceCount_; }
    // The first active "audio-channel-source" child.
    const std::optional<XMLNode>& firstActiveSource() const { return firstActiveSource_; }
    // The role of the first active source that names one.
    const std::optional<std::string_view>& firstActiveSourceRole() const { return firstActiveSourceRole_; }
    // Whether the role of some active source starts with "dialogue", and with "effects".
    bool activeDialogueSource() const { return activeDialogueSource_; }
    bool activeEffectsSource() const { return activeEffectsSource_; }

private:
    XMLNode clip_;
    std::optional<XMLNode> adjustVolume_;
    bool hasFilters_ = false;
    std::optional<XMLNode> firstSource_;
    int activeSourceCount_ = 0;
    std::optional<XMLNode> firstActiveSource_;
    std::optional<std::string_view> firstActiveSourceRole_;
    bool activeDialogueSource_ = false;
    bool activeEffectsSource_ = false;
};

// The fade-in and fade-out of a clip.
struct Fades {
    std::optional<FadeSpec> fadeIn;
    std::optional<FadeSpec> fadeOut;
};

// The "effect" resources whose "uid" is "AudioUnit: 0x" and 24 hexadecimal digits (type, subtype,
// manufacturer). Effects without id or with another uid are left out; a later id replaces an earlier.
EffectIndex effectResources(const XMLDocument& document);

// The clip's enabled "filter-audio" children that refer to a known Audio Unit effect, in document
// order; nothing when none survives.
std::optional<std::vector<AudioFilter>> audioFilters(const ClipAudio& clip, const EffectIndex& effects);

// The overrides of a "filter-audio" element's "param" children that carry a valid key and a value
// or readable keyframes, in document order.
std::vector<AudioFilter::ParamOverride> paramOverrides(const XMLNode& filter);
std::optional<AudioFilter::ParamOverride> paramOverride(const XMLNode& param);

// The five adjustment names that the extension lists but never applies.
const std::set<std::string>& listedAdjustmentNames();
// Adds the listed adjustment names found in the element and all its descendants.
void collectAdjustments(const XMLNode& element, std::set<std::string>& names);
// The listed adjustments in the clip or below it, sorted; nothing when there are none.
std::optional<std::vector<std::string>> unhandledAdjustments(const XMLNode& clip);

// True when some active source role (or, without one, the clip's "audioRole") starts with
// "dialogue" and none starts with "effects". A clip whose sources are all switched off is not dialogue.
bool isDialogueClip(const ClipAudio& clip);

// The main role ("dialogue" of "dialogue.dialogue-1") of the first active source with a role, or of
// the clip's "audioRole"; nothing when that is empty or all sources are switched off.
std::optional<std::string> channelRole(const ClipAudio& clip);

// channelRole, or else the main role of the clip's own nested audio element.
std::optional<std::string> clipRole(const ClipAudio& clip);

// True when the clip's asset is indexed and has audio, and the clip has no audio source or at
// least one that is on.
bool hasActiveAudio(const ClipAudio& clip, const AssetIndex& assets);

// True when a compound clip has "audio-role-source" children with a dialogue role and all of them
// are switched off.
bool dialogueRolesDisabled(const XMLNode& compound);

// True when the clip's volume is at or below -96 dB throughout.
bool isSilenced(const ClipAudio& clip);

// The clip's volume keyframes (sorted by time) or its static level as one point at time 0;
// nothing without "adjust-volume" or at unity gain.
std::optional<std::vector<VolumePoint>> volumeCurve(const ClipAudio& clip);

Fades fades(const ClipAudio& clip);
// The first child of host with this name ("fadeIn" or "fadeOut") as a fade; nothing without one
// or without a positive duration.
std::optional<FadeSpec> fade(std::string_view name, const XMLNode& host);

// The numbers of the active sources' "srcCh" lists, as written (1-based); nothing when there are none.
std::optional<std::vector<std::int64_t>> sourceChannels(const ClipAudio& clip);

// A level such as "-6dB": every "dB" removed, the rest read as a number.
std::optional<double> parseLevel(std::string_view text);

}  // namespace vantrel::FCPXMLParser
