/*
 * Reads what a clip element says about its sound: roles, source channels, volume, fades and audio
 * unit filters. ClipAudio walks the clip's children once and keeps what it finds, and most readers
 * here start from that object instead of searching the clip again. effectResources has to run
 * before audioFilters, because its index turns a filter's ref into audio unit codes. Where
 * keyframes and a plain attribute both give a value, usable keyframes win. An empty optional
 * generally means that the clip has nothing usable of that sort.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLAudioReaders.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel::FCPXMLParser {

namespace {

// In decibels; a level equal to it already counts as silence.
constexpr double kSilenceThresholdDB = -96.0;
constexpr std::string_view kAudioUnitPrefix = "AudioUnit: 0x";

constexpr std::string_view kSourceName = "audio-channel-source";

// Only the exact text "0" switches a source off. A missing attribute is an empty optional, which
// differs from "0", so the source counts as active.
bool isActiveSource(const XMLNode& source) { return source.attributeView("active") != "0"; }

// "dialogue.dialogue-1" gives "dialogue"; ".x.y" gives "x"; a role of dots only stays as it is.
std::string mainRole(std::string_view role) {
    std::size_t begin = 0;
    while (begin < role.size()) {
        const auto dot = role.find('.', begin);
        const auto end = dot == std::string_view::npos ? role.size() : dot;
        if (end > begin) {
            return std::string(role.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return std::string(role);
}

// Length of a horizontal white-space character (tab or Unicode space separator) at the front of text.
std::size_t horizontalSpaceAt(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    if (text[0] == ' ' || text[0] == '\t') {
        return 1;
    }
    // The other separators are all written with bytes above ASCII.
    if (static_cast<unsigned char>(text[0]) < 0x80) {
        return 0;
    }
    static constexpr std::string_view kSpaceSeparators[] = {
        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
        "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000",
    };
    for (std::string_view separator : kSpaceSeparators) {
        if (text.starts_with(separator)) {
            return separator.size();
        }
    }
    return 0;
}

std::size_t horizontalSpaceBefore(std::string_view text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80) {
        return text.back() == ' ' || text.back() == '\t' ? 1 : 0;
    }
    // The separators take two or three bytes in UTF-8, and a match must fill the whole tail. For a
    // no-break space, length 1 sees only the byte A0 and fails, then length 2 finds C2 A0.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        if (horizontalSpaceAt(text.substr(text.size() - length)) == length) {
            return length;
        }
    }
    return 0;
}

std::string_view trimHorizontalSpace(std::string_view text) {
    // Each pass removes one character, and a length of 0 ends the loop. Both helpers return 0 for
    // empty text, so text made only of spaces ends up empty.
    while (const std::size_t length = horizontalSpaceAt(text)) {
        text.remove_prefix(length);
    }
    while (const std::size_t length = horizontalSpaceBefore(text)) {
        text.remove_suffix(length);
    }
    return text;
}

// Orders times ascending with NaN last, so a document with unreadable times still sorts stably.
bool earlier(double a, double b) {
    // NaN comes before nothing and every number comes before NaN, which makes NaN values equal in
    // order. A plain a < b would break the strict weak ordering that std::stable_sort requires.
    if (std::isnan(a)) {
        return false;
    }
    return std::isnan(b) || a < b;
}

// Appends the numbers of a "srcCh" list such as "1, 2"; pieces that are not numbers are skipped.
void appendChannelNumbers(std::string_view list, std::vector<std::int64_t>& channels) {
    std::size_t begin = 0;
    while (begin <= list.size()) {
        const auto comma = list.find(',', begin);
        const auto end = comma == std::string_view::npos ? list.size() : comma;
        if (end > begin) {
            if (const auto number = FCPXMLNumbers::parseInt64(trimHorizontalSpace(list.substr(begin, end - begin)))) {
                channels.push_back(*number);
            }
        }
        // Steps over the comma. For "1, 2" the pieces are "1" and " 2", the second trimmed before
        // parsing; begin then becomes 5, past the size of 4, and the loop ends.
        begin = end + 1;
    }
}

std::optional<XMLNode> amountParam(const XMLNode& adjustVolume) {
    for (const XMLNode param : adjustVolume.elements("param")) {
        if (param.attributeView("name") == "amount") {
            return param;
        }
    }
    return std::nullopt;
}

// The keyframe animation of the volume's amount, which holds its "keyframe" elements.
std::optional<XMLNode> amountAnimation(const XMLNode& adjustVolume) {
    const auto param = amountParam(adjustVolume);
    return param ? param->firstChildElement("keyframeAnimation") : std::nullopt;
}

}  // namespace

// Collects in one pass what the readers ask for repeatedly. The first source is kept whether
// active or not, while the count and the role flags come from active sources alone. Of several
// volume adjustments the first one wins.
ClipAudio::ClipAudio(const XMLNode& clip) : clip_(clip) {
    for (const XMLNode child : clip.elements()) {
        // One read of the name, compared in place, instead of a name test per kind of child.
        const std::string_view name = child.localName();
        if (name != kSourceName && name != "adjust-volume" && name != "filter-audio") {
            continue;
        }
        if (!child.hasName(name)) {
            continue;  // a prefixed name
        }
        if (name == kSourceName) {
            if (!firstSource_) {
                firstSource_ = child;
            }
            if (!isActiveSource(child)) {
                continue;
            }
            // The increment yields the old count, so the test holds for the first active source
            // and no other.
            if (activeSourceCount_++ == 0) {
                firstActiveSource_ = child;
            }
            const auto role = child.attributeView("role");
            // A source without a role has already been counted as active but leaves the role
            // fields alone, so isDialogueClip and channelRole can still fall back to the clip's
            // own audio role.
            if (!role || role->empty()) {
                continue;
            }
            if (!firstActiveSourceRole_) {
                firstActiveSourceRole_ = role;
            }
            activeDialogueSource_ = activeDialogueSource_ || role->starts_with("dialogue");
            activeEffectsSource_ = activeEffectsSource_ || role->starts_with("effects");
        } else if (name == "adjust-volume") {
            if (!adjustVolume_) {
                adjustVolume_ = child;
            }
        } else {
            // Records presence only, disabled filters included; audioFilters uses it to skip its
            // own walk when the clip has none.
            hasFilters_ = true;
        }
    }
}

XMLNode::ElementRange ClipAudio::sources() const {
    // Starts at the first source instead of the clip's first child. Inactive sources are in the
    // range too, so callers that want active ones must test each with isActiveSource.
    return firstSource_ ? firstSource_->elementsFromHere(kSourceName) : XMLNode::ElementRange();
}

// Drops each "dB", in exactly that case, and parses what remains: "-6dB" becomes "-6" and gives
// -6. Nothing is returned when the remainder is not a number.
std::optional<double> parseLevel(std::string_view text) {
    std::string number;
    number.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i).starts_with("dB")) {
            ++i;
            continue;
        }
        number += text[i];
    }
    return FCPXMLNumbers::parseDouble(number);
}

// Maps the id of each audio unit effect to its codes and name. Effects whose uid lacks the prefix
// or does not hold three readable codes are left out, so a filter that refers to one finds
// nothing.
EffectIndex effectResources(const XMLDocument& document) {
    EffectIndex index;
    const auto resources = resourcesElement(document);
    if (!resources) {
        return index;
    }
    for (const XMLNode& effect : resources->childElements("effect")) {
        const auto id = effect.attribute("id");
        const auto uid = effect.attribute("uid");
        if (!id || !uid || !uid->starts_with(kAudioUnitPrefix)) {
            continue;
        }
        const std::string_view codes = std::string_view(*uid).substr(kAudioUnitPrefix.size());
        // Three 32-bit codes of eight hexadecimal digits each: characters 0 to 7 are the type, 8
        // to 15 the subtype and 16 to 23 the manufacturer.
        if (codes.size() != 24) {
            continue;
        }
        const auto type = FCPXMLNumbers::parseHexUInt32(codes.substr(0, 8));
        const auto subtype = FCPXMLNumbers::parseHexUInt32(codes.substr(8, 8));
        const auto manufacturer = FCPXMLNumbers::parseHexUInt32(codes.substr(16, 8));
        if (!type || !subtype || !manufacturer) {
            continue;
        }
        // When an id is repeated, the later effect replaces the earlier one.
        index.insert_or_assign(*id,
                               AudioEffectResource{*type, *subtype, *manufacturer, effect.attribute("name").value_or("")});
    }
    return index;
}

std::optional<std::vector<AudioFilter>> audioFilters(const ClipAudio& clip, const EffectIndex& effects) {
    if (!clip.hasFilters()) {
        return std::nullopt;
    }
    std::vector<AudioFilter> filters;
    for (const XMLNode element : clip.element().elements("filter-audio")) {
        if (element.attributeView("enabled") == "0") {
            continue;
        }
        const auto ref = element.attribute("ref");
        const auto resource = ref ? effects.find(*ref) : effects.end();
        // Without an entry there are no audio unit codes, so the filter is dropped and the others
        // are still read.
        if (resource == effects.end()) {
            continue;
        }
        AudioFilter filter;
        filter.auType = resource->second.auType;
        filter.auSubtype = resource->second.auSubtype;
        filter.auManufacturer = resource->second.auManufacturer;
        // The filter's own name comes first and the effect resource's name stands in when it has
        // none.
        filter.name = element.attribute("name").value_or(resource->second.name);
        for (const XMLNode data : element.elements("data")) {
            if (data.attributeView("key") == "effectState") {
                filter.effectState =
                    Base64::decodeIgnoringUnknownCharacters(trimWhitespaceAndNewlines(data.stringValue()));
                // The first "effectState" element decides; later ones are not read.
                break;
            }
        }
        filter.paramOverrides = paramOverrides(element);
        filters.push_back(std::move(filter));
    }
    // If every filter was disabled or unresolved, the result is the same as for a clip without
    // filters.
    if (filters.empty()) {
        return std::nullopt;
    }
    return filters;
}

std::vector<AudioFilter::ParamOverride> paramOverrides(const XMLNode& filter) {
    std::vector<AudioFilter::ParamOverride> overrides;
    for (const XMLNode param : filter.elements("param")) {
        if (auto parameter = paramOverride(param)) {
            overrides.push_back(std::move(*parameter));
        }
    }
    return overrides;
}

// Reads one parameter, which must have a numeric key. Usable keyframes take precedence over the
// "value" attribute; with neither, there is no override.
std::optional<AudioFilter::ParamOverride> paramOverride(const XMLNode& param) {
    const auto keyText = param.attributeView("key");
    const auto key = keyText ? FCPXMLNumbers::parseUInt32(*keyText) : std::nullopt;
    if (!key) {
        return std::nullopt;
    }
    std::vector<AudioFilter::ParamOverride::Keyframe> keyframes;
    if (const auto animation = param.firstChildElement("keyframeAnimation")) {
        for (const XMLNode keyframe : animation->elements("keyframe")) {
            const auto time = keyframe.attributeView("time");
            const auto valueText = keyframe.attributeView("value");
            const auto value = valueText ? FCPXMLNumbers::parseFloat(*valueText) : std::nullopt;
            // A keyframe lacking a time or a readable value is skipped. If none is left, the
            // parameter is treated as constant below.
            if (time && value) {
                keyframes.push_back({parseTime(*time), *value});
            }
        }
    }
    if (!keyframes.empty()) {
        std::stable_sort(keyframes.begin(), keyframes.end(),
                         [](const auto& a, const auto& b) { return earlier(a.time, b.time); });
        // Taken after the sort and before the list is moved away, so the plain value is that of
        // the earliest keyframe: 0.5 at 2 s and 0.25 at 0 s give 0.25.
        const float first = keyframes.front().value;
        return AudioFilter::ParamOverride{*key, first, std::move(keyframes)};
    }
    const auto valueText = param.attributeView("value");
    const auto value = valueText ? FCPXMLNumbers::parseFloat(*valueText) : std::nullopt;
    if (!value) {
        return std::nullopt;
    }
    return AudioFilter::ParamOverride{*key, *value, std::nullopt};
}

const std::set<std::string>& listedAdjustmentNames() {
    static const std::set<std::string> names{"adjust-voiceIsolation", "adjust-loudness", "adjust-noiseReduction",
                                             "adjust-humReduction", "adjust-matchEQ"};
    return names;
}

// Visits the element itself and everything below it, one level of recursion per level of nesting.
// The set keeps a name once however often it occurs.
void collectAdjustments(const XMLNode& element, std::set<std::string>& names) {
    // Every listed name starts so; most elements are ruled out by that alone.
    const std::string_view local = element.localName();
    if (local.starts_with("adjust-") && listedAdjustmentNames().count(std::string(local)) > 0 &&
        element.hasName(local)) {
        // Stores a copy of the name, so the set does not depend on the document's text.
        names.emplace(local);
    }
    for (const XMLNode child : element.elements()) {
        collectAdjustments(child, names);
    }
}

std::optional<std::vector<std::string>> unhandledAdjustments(const XMLNode& clip) {
    std::set<std::string> names;
    collectAdjustments(clip, names);
    if (names.empty()) {
        return std::nullopt;
    }
    // Comes out in alphabetical order, as the set holds it, not in document order.
    return std::vector<std::string>(names.begin(), names.end());
}

// Roles on active sources outrank the clip's audioRole, which is read only when no active source
// names a role.
bool isDialogueClip(const ClipAudio& clip) {
    if (clip.allSourcesInactive()) {
        return false;
    }
    // The roles of the active sources that name one, or else the clip's own audio role.
    if (clip.firstActiveSourceRole()) {
        // One active effects source is enough to say no: active sources "dialogue.dialogue-1" and
        // "effects" together give false.
        return clip.activeDialogueSource() && !clip.activeEffectsSource();
    }
    const std::string_view role = clip.element().attributeView("audioRole").value_or("");
    return role.starts_with("dialogue") && !role.starts_with("effects");
}

// Takes the first active source's role, else the clip's audioRole, and cuts it to its main part:
// "dialogue.dialogue-1" gives "dialogue".
std::optional<std::string> channelRole(const ClipAudio& clip) {
    if (clip.allSourcesInactive()) {
        return std::nullopt;
    }
    std::string_view chosen = clip.firstActiveSourceRole().value_or("");
    if (chosen.empty()) {
        chosen = clip.element().attributeView("audioRole").value_or("");
    }
    if (chosen.empty()) {
        return std::nullopt;
    }
    return mainRole(chosen);
}

// Asks channelRole first, then falls back to the role of the element nestedAudio finds, cut down
// by mainRole in the same way.
std::optional<std::string> clipRole(const ClipAudio& clip) {
    if (auto role = channelRole(clip)) {
        return role;
    }
    const auto audio = nestedAudio(clip.element());
    if (!audio) {
        return std::nullopt;
    }
    const std::string_view role = audio->attributeView("role").value_or("");
    if (role.empty()) {
        return std::nullopt;
    }
    return mainRole(role);
}

// The clip's ref must lead to an asset that has audio; a missing or unknown ref gives false
// whatever the sources say.
bool hasActiveAudio(const ClipAudio& clip, const AssetIndex& assets) {
    const auto ref = clip.element().attributeView("ref");
    const auto asset = ref ? assets.find(*ref) : assets.end();
    if (asset == assets.end() || !asset->second.hasAudio) {
        return false;
    }
    return !clip.allSourcesInactive();
}

// True when the compound has at least one dialogue role source and each of them is switched off.
// The first one still active settles it as false, and a compound without dialogue sources also
// gives false.
bool dialogueRolesDisabled(const XMLNode& compound) {
    bool anyDialogue = false;
    for (const XMLNode source : compound.elements("audio-role-source")) {
        if (!source.attributeView("role").value_or("").starts_with("dialogue")) {
            continue;
        }
        anyDialogue = true;
        if (source.attributeView("active") != "0") {
            return false;
        }
    }
    return anyDialogue;
}

bool isSilenced(const ClipAudio& clip) {
    const auto& adjustVolume = clip.adjustVolume();
    if (!adjustVolume) {
        return false;
    }
    if (const auto animation = amountAnimation(*adjustVolume)) {
        const XMLNode::ElementRange keyframes = animation->elements("keyframe");
        // std::all_of is true for an empty range, so without this test an animation with no
        // keyframes would count as silence. With none, the "amount" attribute decides.
        if (!keyframes.empty()) {
            return std::all_of(keyframes.begin(), keyframes.end(), [](const XMLNode& keyframe) {
                // A missing value counts as 0 dB, and an unreadable one fails the test, so either
                // keeps the clip from being silenced.
                const auto level = parseLevel(keyframe.attributeView("value").value_or("0dB"));
                return level && *level <= kSilenceThresholdDB;
            });
        }
    }
    const auto level = parseLevel(adjustVolume->attributeView("amount").value_or("0dB"));
    return level && *level <= kSilenceThresholdDB;
}

// Gives the level in decibels over time: sorted keyframes where there are some, else a single
// point for a constant level.
std::optional<std::vector<VolumePoint>> volumeCurve(const ClipAudio& clip) {
    const auto& adjustVolume = clip.adjustVolume();
    if (!adjustVolume) {
        return std::nullopt;
    }
    std::vector<VolumePoint> points;
    if (const auto animation = amountAnimation(*adjustVolume)) {
        for (const XMLNode keyframe : animation->elements("keyframe")) {
            const auto time = keyframe.attributeView("time");
            const auto value = keyframe.attributeView("value");
            if (time && value) {
                // An unreadable level becomes 0 dB so that the point keeps its place in time,
                // whereas a keyframe without a time or value attribute is left out.
                points.push_back({parseTime(*time), parseLevel(*value).value_or(0.0)});
            }
        }
    }
    if (!points.empty()) {
        std::stable_sort(points.begin(), points.end(),
                         [](const VolumePoint& a, const VolumePoint& b) { return earlier(a.time, b.time); });
        return points;
    }
    const auto level = parseLevel(adjustVolume->attributeView("amount").value_or("0dB"));
    // A constant 0 dB leaves the sound as it is, so it is reported as no curve, like an unreadable
    // amount.
    if (!level || *level == 0) {
        return std::nullopt;
    }
    // A constant level is one point at time 0: "-6dB" gives the point (0, -6).
    return std::vector<VolumePoint>{{0.0, *level}};
}

Fades fades(const ClipAudio& clip) {
    const auto& adjustVolume = clip.adjustVolume();
    if (!adjustVolume) {
        return {};
    }
    XMLNode host = *adjustVolume;
    if (const auto param = amountParam(*adjustVolume)) {
        // Fades may sit in the "amount" parameter or directly in the volume adjustment. One fade
        // in the parameter is enough for both to be read from there.
        if (param->firstChildElement("fadeIn") || param->firstChildElement("fadeOut")) {
            host = *param;
        }
    }
    return Fades{fade("fadeIn", host), fade("fadeOut", host)};
}

std::optional<FadeSpec> fade(std::string_view name, const XMLNode& host) {
    const auto element = host.firstChildElement(name);
    if (!element) {
        return std::nullopt;
    }
    const auto durationText = element->attributeView("duration");
    if (!durationText) {
        return std::nullopt;
    }
    const double duration = parseTime(*durationText);
    // Written as a negation so that NaN is refused along with zero and negative lengths; duration
    // <= 0 would let NaN through.
    if (!(duration > 0)) {
        return std::nullopt;
    }
    return FadeSpec{duration, element->attribute("type").value_or("linear")};
}

// Lists the channel numbers of the active sources in document order and keeps repeats: sources
// with "1, 2" and "2" give 1, 2, 2.
std::optional<std::vector<std::int64_t>> sourceChannels(const ClipAudio& clip) {
    if (clip.activeSourceCount() == 0) {
        return std::nullopt;
    }
    std::vector<std::int64_t> channels;
    channels.reserve(2);  // most sources are stereo
    // The constructor already holds the only active source, so the sources need not be walked
    // again.
    if (clip.activeSourceCount() == 1) {
        appendChannelNumbers(clip.firstActiveSource()->attributeView("srcCh").value_or(""), channels);
    } else {
        for (const XMLNode source : clip.sources()) {
            if (isActiveSource(source)) {
                appendChannelNumbers(source.attributeView("srcCh").value_or(""), channels);
            }
        }
    }
    // Active sources without a readable channel number give the same answer as no active source.
    if (channels.empty()) {
        return std::nullopt;
    }
    return channels;
}

}  // namespace vantrel::FCPXMLParser
