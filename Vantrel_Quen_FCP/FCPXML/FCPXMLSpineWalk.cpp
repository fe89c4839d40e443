#include "Vantrel_Quen_FCP/FCPXML/FCPXMLSpineWalk.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLRetiming.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel::FCPXMLParser {

namespace {

const Logger& log() {
    static const Logger logger("com.vantrel", "fcpxml");
    return logger;
}

struct ClipReadings {
    double duration = 0;
    double sourceIn = 0;  // the clip's own time at its start
    const AssetResource* asset = nullptr;
    std::string_view name;  // in the document
    ClipTiming timing;
};

double mediaStartOf(const ClipReadings& readings) {
    return readings.asset != nullptr ? readings.asset->mediaStart : 0.0;
}

ClipReadings readClip(const XMLNode& clip, std::optional<std::string_view> assetRef, const WalkInputs& inputs) {
    ClipReadings readings;
    readings.duration = parseTimeAttribute(clip, "duration");
    readings.sourceIn = parseTimeAttribute(clip, "start");
    if (assetRef) {
        const auto found = inputs.assets.find(*assetRef);
        if (found != inputs.assets.end()) {
            readings.asset = &found->second;
        }
    }
    readings.name = clip.attributeView("name").value_or("clip");
    readings.timing = clipTiming(clip, mediaStartOf(readings), inputs.timelineFrameRate);
    return readings;
}

// Fills in the media the record plays over `length` seconds from `skip` seconds into the clip,
// from record.start on, through the clip's retiming; false, said in a log line, when that
// retiming cannot be followed.
bool placeSource(AudioClip& record, const ClipReadings& readings, double skip, double length) {
    auto played = playedSource(readings.timing, readings.sourceIn, skip, length, record.start, mediaStartOf(readings));
    if (const auto* reason = std::get_if<std::string>(&played)) {
        log().error("The clip \"" + record.name + "\" " + *reason + "; it is left out");
        return false;
    }
    auto& source = std::get<PlayedSource>(played);
    record.end = record.start + length;
    record.sourceStart = source.sourceStart;
    record.sourceDuration = source.sourceDuration;
    record.retiming = std::move(source.retiming);
    return true;
}

// Everything a builder fills the same way: media, mix, channels and adjustments.
AudioClip baseRecord(const ClipAudio& clip, const ClipReadings& readings, const EffectIndex& effects) {
    AudioClip record;
    record.name = readings.name;
    if (readings.asset != nullptr) {
        record.url = readings.asset->url;
        record.bookmark = readings.asset->bookmark;
    }
    record.volumeCurve = volumeCurve(clip);
    const Fades clipFades = fades(clip);
    record.fadeIn = clipFades.fadeIn;
    record.fadeOut = clipFades.fadeOut;
    record.auFilters = audioFilters(clip, effects);
    record.sourceChannels = sourceChannels(clip);
    record.unhandledAdjustments = unhandledAdjustments(clip.element());
    return record;
}

// A clip (asset-clip or clip element) under a context: placed on the main timeline and cut to the
// context's window. The source start moves by whatever the window cuts off the clip's front, so the
// record's source range is exactly the audio that is heard.
std::optional<AudioClip> clipInContext(const ClipAudio& clip, std::optional<std::string_view> assetRef,
                                       const CompoundContext& context, const WalkInputs& inputs) {
    const ClipReadings readings = readClip(clip.element(), assetRef, inputs);
    const double offset = absoluteOffset(clip.element(), context.tcStart);
    if (!(offset < context.internalEnd && offset + readings.duration > context.internalStart)) {
        return std::nullopt;
    }
    const double visibleStart = std::max(offset, context.internalStart);
    const double visibleEnd = std::min(context.internalEnd, offset + readings.duration);
    AudioClip record = baseRecord(clip, readings, inputs.effects);
    record.start = context.mainOffset + (visibleStart - context.internalStart);
    if (!placeSource(record, readings, visibleStart - offset, visibleEnd - visibleStart)) {
        return std::nullopt;
    }
    record.auFilters = mergeFilters(record.auFilters, context.outerAuFilters);
    record.outer = context.outerCompound(record.start);
    record.isCompound = true;
    record.role = clipRole(clip);
    return record;
}

bool hasMix(const std::optional<std::vector<VolumePoint>>& curve, const Fades& clipFades) {
    return (curve && !curve->empty()) || clipFades.fadeIn || clipFades.fadeOut;
}

// The context of a compound or multicam clip whose inner timeline starts at innerTc and whose window
// there begins at sourceIn and lasts duration. Inside another context the two are combined: the new
// window is cut by the enclosing one and placed through it on the main timeline, the enclosing
// compounds' filters follow the clip's own, and the nearest clip with a volume curve or fade gives
// the outer mix. Nothing when the enclosing window hides the clip entirely.
std::optional<CompoundContext> enterContext(const XMLNode& clip, double sourceIn, double innerTc, double duration,
                                            const std::optional<CompoundContext>& current, double timeBase,
                                            const EffectIndex& effects) {
    const auto ownCurve = volumeCurve(clip);
    const auto ownFilters = audioFilters(clip, effects);
    const Fades ownFades = fades(clip);

    CompoundContext context;
    context.tcStart = innerTc;
    const double windowStart = sourceIn - innerTc;
    if (!current) {
        context.mainOffset = absoluteOffset(clip, timeBase);
        context.internalStart = windowStart;
        context.internalEnd = windowStart + duration;
        context.outerVolumeCurve = ownCurve;
        context.outerAuFilters = ownFilters;
        context.outerFadeIn = ownFades.fadeIn;
        context.outerFadeOut = ownFades.fadeOut;
        context.mixStart = context.mainOffset;
        context.mixDuration = context.internalEnd - context.internalStart;
        return context;
    }

    const CompoundContext& enclosing = *current;
    const double offset = absoluteOffset(clip, enclosing.tcStart);
    if (!(offset < enclosing.internalEnd && offset + duration > enclosing.internalStart)) {
        return std::nullopt;
    }
    const double visibleStart = std::max(offset, enclosing.internalStart);
    const double visibleEnd = std::min(enclosing.internalEnd, offset + duration);
    context.mainOffset = enclosing.mainOffset + (visibleStart - enclosing.internalStart);
    context.internalStart = windowStart + (visibleStart - offset);
    context.internalEnd = windowStart + (visibleEnd - offset);
    context.outerAuFilters = mergeFilters(ownFilters, enclosing.outerAuFilters);
    if (hasMix(ownCurve, ownFades)) {
        context.outerVolumeCurve = ownCurve;
        context.outerFadeIn = ownFades.fadeIn;
        context.outerFadeOut = ownFades.fadeOut;
        context.mixStart = enclosing.mainOffset + (offset - enclosing.internalStart);
        context.mixDuration = duration;
    } else {
        context.outerVolumeCurve = enclosing.outerVolumeCurve;
        context.outerFadeIn = enclosing.outerFadeIn;
        context.outerFadeOut = enclosing.outerFadeOut;
        context.mixStart = enclosing.mixStart;
        context.mixDuration = enclosing.mixDuration;
    }
    return context;
}

// The inner window of a multicam starts at the mc-clip's "start", or else the multicam's own
// timecode start.
double multicamSourceIn(const XMLNode& mcClip, const XMLNode& multicam) {
    if (const auto start = mcClip.attributeView("start")) {
        return parseTime(*start);
    }
    return parseTimeAttribute(multicam, "tcStart");
}

void walkAngles(const XMLNode& multicam, const std::optional<std::set<std::string>>& angles,
                const CompoundContext& context, double timeBase, WalkInputs& inputs, WalkListSet lists) {
    for (const XMLNode angle : multicam.elements("mc-angle")) {
        if (!angles || angles->count(angle.attribute("angleID").value_or("")) > 0) {
            walkContainer(angle, context, timeBase, inputs, lists);
        }
    }
}

// The lists among `lists` whose rule lets the clip in.
WalkListSet passingAudioTest(const ClipAudio& clip, const WalkInputs& inputs, WalkListSet lists) {
    WalkListSet passing = 0;
    std::optional<bool> dialogue, audible;
    for (std::size_t i = 0; i < inputs.lists.size(); ++i) {
        if (!(lists & (1u << i))) {
            continue;
        }
        std::optional<bool>& answer = inputs.lists[i].dialogueOnly ? dialogue : audible;
        if (!answer) {
            answer = inputs.lists[i].dialogueOnly ? isDialogueClip(clip) : hasActiveAudio(clip, inputs.assets);
        }
        if (*answer) {
            passing |= 1u << i;
        }
    }
    return passing;
}

// The lists among `lists` that collect dialogue only.
WalkListSet dialogueLists(const WalkInputs& inputs, WalkListSet lists) {
    WalkListSet dialogue = 0;
    for (std::size_t i = 0; i < inputs.lists.size(); ++i) {
        if (inputs.lists[i].dialogueOnly) {
            dialogue |= 1u << i;
        }
    }
    return lists & dialogue;
}

// Appends the record to every list of `lists`: copies to all but the last, which takes it. Each
// time read is finite, but sums of them may not be (an offset and a duration of 1e308 s end at
// infinity): a clip whose times are not finite is unreadable and left out.
void append(WalkInputs& inputs, WalkListSet lists, AudioClip record) {
    if (!std::isfinite(record.start) || !std::isfinite(record.end) || !std::isfinite(record.sourceStart) ||
        !std::isfinite(record.sourceDuration)) {
        log().error("The clip \"" + record.name + "\" has times beyond any timeline; it is left out");
        return;
    }
    const std::size_t retimePoints = record.retiming ? record.retiming->size() : 0;
    for (std::size_t i = 0; i < inputs.lists.size(); ++i) {
        if (!(lists & (1u << i))) {
            continue;
        }
        WalkList& list = inputs.lists[i];
        if (retimePoints > kMaxRetimePoints - list.retimePoints) {
            if (!list.stoppedRetiming) {
                list.stoppedRetiming = true;
                log().error("The project's retimed clips change speed more than " + std::to_string(kMaxRetimePoints) +
                            " times; the retimed clips beyond are left out");
            }
            lists &= ~(1u << i);
            continue;
        }
        list.retimePoints += retimePoints;
        lists &= ~(1u << i);
        if (lists == 0) {
            list.result.push_back(std::move(record));
            return;
        }
        list.result.push_back(record);
    }
}

// The "ref" of the clip's own nested audio.
std::optional<std::string> nestedAudioRef(const XMLNode& clip) {
    const auto audio = nestedAudio(clip);
    return audio ? audio->attribute("ref") : std::nullopt;
}

std::optional<XMLNode> mediaLookup(const MediaMap& map, const std::optional<std::string_view>& ref) {
    if (!ref) {
        return std::nullopt;
    }
    const auto found = map.find(*ref);
    if (found == map.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The frame rate of a sequence or multicam by its "format", or the one walked so far when it names
// none the document defines.
std::optional<double> frameRateOf(const XMLNode& timeline, const WalkInputs& inputs) {
    if (const auto format = timeline.attributeView("format")) {
        if (const auto found = inputs.frameRates.find(*format); found != inputs.frameRates.end()) {
            return found->second;
        }
    }
    return inputs.timelineFrameRate;
}

// Runs walk() with the timeline frame rate of `timeline`, which conformed clips inside it play at.
template <typename Walk>
void onTimeline(const XMLNode& timeline, WalkInputs& inputs, Walk&& walk) {
    const auto outer = inputs.timelineFrameRate;
    inputs.timelineFrameRate = frameRateOf(timeline, inputs);
    walk();
    inputs.timelineFrameRate = outer;
}

// Runs walk(entered) with the media `id` marked as being walked for the lists `entered`: those of
// `lists` for which it is not already (a media that refers to itself), that are not kMaxMediaNesting
// media deep, and that have not spent their budget of entries or clips.
template <typename Walk>
void insideMedia(const std::string& id, WalkInputs& inputs, WalkListSet lists, Walk&& walk) {
    WalkListSet entered = 0;
    for (std::size_t i = 0; i < inputs.lists.size(); ++i) {
        if (!(lists & (1u << i))) {
            continue;
        }
        WalkList& list = inputs.lists[i];
        auto& open = list.mediaInWalk;
        if (std::find(open.begin(), open.end(), id) != open.end()) {
            continue;
        }
        if (open.size() >= kMaxMediaNesting) {
            if (!list.stoppedNesting) {
                list.stoppedNesting = true;
                log().error("The project's compound clips nest more than " + std::to_string(kMaxMediaNesting) +
                            " deep; the clips nested deeper are left out");
            }
            continue;
        }
        if (list.mediaEntries >= kMaxMediaEntries || list.result.size() >= kMaxWalkedClips) {
            if (!list.stoppedEntering) {
                list.stoppedEntering = true;
                log().error("The project's compound and multicam clips nest into more than " +
                            std::to_string(list.result.size()) + " clips; the clips beyond are left out");
            }
            continue;
        }
        ++list.mediaEntries;
        open.push_back(id);
        entered |= 1u << i;
    }
    if (entered == 0) {
        return;
    }
    walk(entered);
    for (std::size_t i = 0; i < inputs.lists.size(); ++i) {
        if (entered & (1u << i)) {
            inputs.lists[i].mediaInWalk.pop_back();
        }
    }
}

void walkAssetClip(const XMLNode& clip, const std::optional<CompoundContext>& context, double timeBase,
                   WalkInputs& inputs, WalkListSet lists) {
    if (isEnabled(clip)) {
        const ClipAudio audio(clip);
        const WalkListSet passing = isSilenced(audio) ? 0 : passingAudioTest(audio, inputs, lists);
        if (passing != 0) {
            auto record = context ? clipInContext(audio, clip.attributeView("ref"), *context, inputs)
                                  : makeAssetClip(audio, inputs, timeBase);
            if (record) {
                append(inputs, passing, std::move(*record));
            }
        }
    }
    walkContainer(clip, context, timeBase, inputs, lists);
}

// Whether a compound or multicam clip plays its inner timeline at another speed. Its clips would
// need their times mapped through two curves, which the records do not hold; they are left out, in
// a log line, rather than read at the wrong times.
bool playsAtAnotherSpeed(const XMLNode& compound, double innerStart, const WalkInputs& inputs) {
    const ClipTiming timing = clipTiming(compound, 0, inputs.timelineFrameRate);
    if (timing.isNormalSpeed()) {
        return false;
    }
    const auto played = playedSource(timing, innerStart, 0, parseTimeAttribute(compound, "duration"), 0, 0);
    const auto* source = std::get_if<PlayedSource>(&played);
    if (source != nullptr && !source->retiming) {
        return false;
    }
    log().error("The compound clip \"" + std::string(compound.attributeView("name").value_or("clip")) +
                "\" is retimed; the clips inside it are left out");
    return true;
}

void walkRefClip(const XMLNode& refClip, const std::optional<CompoundContext>& context, double timeBase,
                 WalkInputs& inputs, WalkListSet lists) {
    // Clips connected to the compound lie on the same timeline as the compound itself, so they keep
    // the context the compound is walked in.
    walkContainer(refClip, context, timeBase, inputs, lists);
    if (!isEnabled(refClip)) {
        return;
    }
    if (dialogueLists(inputs, lists) != 0 && dialogueRolesDisabled(refClip)) {
        lists &= ~dialogueLists(inputs, lists);
        if (lists == 0) {
            return;
        }
    }
    const auto sequence = mediaLookup(inputs.mediaSequences, refClip.attributeView("ref"));
    const auto spine = sequence ? sequence->firstChildElement("spine") : std::nullopt;
    if (!spine) {
        return;
    }
    if (playsAtAnotherSpeed(refClip, parseTimeAttribute(refClip, "start"), inputs)) {
        return;
    }
    const double innerTc = parseTimeAttribute(*sequence, "tcStart");
    const auto inner = enterContext(refClip, parseTimeAttribute(refClip, "start"), innerTc,
                                    parseTimeAttribute(refClip, "duration"), context, timeBase, inputs.effects);
    if (inner) {
        insideMedia(*refClip.attribute("ref"), inputs, lists, [&](WalkListSet entered) {
            onTimeline(*sequence, inputs, [&] { walkContainer(*spine, inner, innerTc, inputs, entered); });
        });
    }
}

void walkMcClip(const XMLNode& mcClip, const std::optional<CompoundContext>& context, double timeBase,
                WalkInputs& inputs, WalkListSet lists) {
    const auto multicam = isEnabled(mcClip) ? mediaLookup(inputs.mediaMulticams, mcClip.attributeView("ref"))
                                            : std::nullopt;
    if (multicam && !playsAtAnotherSpeed(mcClip, multicamSourceIn(mcClip, *multicam), inputs)) {
        const double innerTc = parseTimeAttribute(*multicam, "tcStart");
        const auto inner = enterContext(mcClip, multicamSourceIn(mcClip, *multicam), innerTc,
                                        parseTimeAttribute(mcClip, "duration"), context, timeBase, inputs.effects);
        if (inner) {
            insideMedia(*mcClip.attribute("ref"), inputs, lists, [&](WalkListSet entered) {
                onTimeline(*multicam, inputs,
                           [&] { walkAngles(*multicam, activeAudioAngles(mcClip), *inner, innerTc, inputs, entered); });
            });
        }
    }
    walkContainer(mcClip, context, timeBase, inputs, lists);
}

void walkClipElement(const XMLNode& clip, const std::optional<CompoundContext>& context, double timeBase,
                     WalkInputs& inputs, WalkListSet lists) {
    if (isEnabled(clip)) {
        const ClipAudio audio(clip);
        if (!isSilenced(audio)) {
            // The dialogue list reads the clip's dialogue audio, the other its own nested audio; a
            // record is made once for each distinct asset.
            const WalkListSet dialogue = dialogueLists(inputs, lists);
            const WalkListSet other = lists & ~dialogue;
            const auto dialogueRef = dialogue != 0 ? dialogueAudioRef(clip) : std::nullopt;
            const auto otherRef = other != 0 ? nestedAudioRef(clip) : std::nullopt;
            const auto appendFor = [&](const std::string& ref, WalkListSet into) {
                if (auto record = clipElementRecord(audio, ref, context, inputs, timeBase)) {
                    append(inputs, into, std::move(*record));
                }
            };
            if (dialogueRef && otherRef && *dialogueRef == *otherRef) {
                appendFor(*dialogueRef, lists);
            } else {
                if (dialogueRef) {
                    appendFor(*dialogueRef, dialogue);
                }
                if (otherRef) {
                    appendFor(*otherRef, other);
                }
            }
        }
    }
    walkContainer(clip, context, timeBase, inputs, lists);
}

}  // namespace

void walkTopLevel(const XMLNode& element, WalkInputs& inputs) {
    const WalkListSet lists = allLists(inputs);
    if (element.hasName("project")) {
        const auto sequence = element.firstChildElement("sequence");
        const auto spine = sequence ? sequence->firstChildElement("spine") : std::nullopt;
        if (spine) {
            onTimeline(*sequence, inputs, [&] {
                walkContainer(*spine, std::nullopt, parseTimeAttribute(*sequence, "tcStart"), inputs, lists);
            });
        }
    } else if (element.hasName("ref-clip")) {
        // A compound dropped on its own shows its whole inner timeline: no window, no mix.
        if (!isEnabled(element)) {
            return;
        }
        walkContainer(element, std::nullopt, 0.0, inputs, lists);
        const auto sequence = mediaLookup(inputs.mediaSequences, element.attributeView("ref"));
        const auto spine = sequence ? sequence->firstChildElement("spine") : std::nullopt;
        if (spine) {
            insideMedia(*element.attribute("ref"), inputs, lists, [&](WalkListSet entered) {
                onTimeline(*sequence, inputs, [&] {
                    walkContainer(*spine, std::nullopt, parseTimeAttribute(*sequence, "tcStart"), inputs, entered);
                });
            });
        }
    } else if (element.hasName("mc-clip")) {
        const auto multicam =
            isEnabled(element) ? mediaLookup(inputs.mediaMulticams, element.attributeView("ref")) : std::nullopt;
        if (!multicam) {
            return;
        }
        CompoundContext context;
        context.tcStart = parseTimeAttribute(*multicam, "tcStart");
        context.internalStart = multicamSourceIn(element, *multicam) - context.tcStart;
        context.internalEnd = context.internalStart + parseTimeAttribute(element, "duration");
        context.mixDuration = context.internalEnd - context.internalStart;
        insideMedia(*element.attribute("ref"), inputs, lists, [&](WalkListSet entered) {
            onTimeline(*multicam, inputs, [&] {
                walkAngles(*multicam, activeAudioAngles(element), context, context.tcStart, inputs, entered);
            });
        });
    } else if (element.hasName("asset-clip") && isEnabled(element)) {
        const ClipAudio audio(element);
        const WalkListSet passing = isSilenced(audio) ? 0 : passingAudioTest(audio, inputs, lists);
        if (passing != 0) {
            if (auto record = makeAssetClip(audio, inputs, std::nullopt)) {
                append(inputs, passing, std::move(*record));
            }
        }
    }
}

void walkContainer(const XMLNode& container, const std::optional<CompoundContext>& context, double timeBase,
                   WalkInputs& inputs, WalkListSet lists) {
    for (const XMLNode child : container.elements()) {
        switch (clipKind(child)) {
        case ClipKind::assetClip: walkAssetClip(child, context, timeBase, inputs, lists); break;
        case ClipKind::refClip: walkRefClip(child, context, timeBase, inputs, lists); break;
        case ClipKind::mcClip: walkMcClip(child, context, timeBase, inputs, lists); break;
        case ClipKind::clip: walkClipElement(child, context, timeBase, inputs, lists); break;
        case ClipKind::none: walkContainer(child, context, timeBase, inputs, lists); break;
        }
    }
}

std::optional<AudioClip> makeAssetClip(const ClipAudio& clip, const WalkInputs& inputs, std::optional<double> timeBase) {
    const ClipReadings readings = readClip(clip.element(), clip.element().attributeView("ref"), inputs);
    AudioClip record = baseRecord(clip, readings, inputs.effects);
    record.start = timeBase ? absoluteOffset(clip.element(), *timeBase) : 0.0;
    if (!placeSource(record, readings, 0, readings.duration)) {
        return std::nullopt;
    }
    record.isCompound = false;
    record.role = channelRole(clip);
    return record;
}

std::optional<AudioClip> clipElementRecord(const ClipAudio& clip, const std::string& audioRef,
                                           const std::optional<CompoundContext>& context, const WalkInputs& inputs,
                                           double timeBase) {
    if (context) {
        return clipInContext(clip, audioRef, *context, inputs);
    }
    const ClipReadings readings = readClip(clip.element(), audioRef, inputs);
    AudioClip record = baseRecord(clip, readings, inputs.effects);
    record.start = absoluteOffset(clip.element(), timeBase);
    if (!placeSource(record, readings, 0, readings.duration)) {
        return std::nullopt;
    }
    record.isCompound = false;
    record.role = clipRole(clip);
    return record;
}

double absoluteOffset(const XMLNode& element, double timeBase) {
    const double own = parseTimeAttribute(element, "offset");
    const auto parent = element.parentElement();
    if (!parent) {
        return own - timeBase;
    }
    // One read of the parent's name; a prefixed name ("x:spine") is none of these.
    const std::string_view parentName = parent->localName();
    const bool timelineParent = parentName == "sequence" || parentName == "mc-angle" ||
                                (parentName == "spine" && !parent->attributeView("lane"));
    if (timelineParent && parent->hasName(parentName)) {
        return own - timeBase;
    }
    return own - parseTimeAttribute(*parent, "start") + absoluteOffset(*parent, timeBase);
}

bool isEnabled(const XMLNode& element) { return element.attributeView("enabled") != "0"; }

std::optional<std::set<std::string>> activeAudioAngles(const XMLNode& mcClip) {
    std::set<std::string> angles;
    for (const XMLNode source : mcClip.elements("mc-source")) {
        const std::string_view enabled = source.attributeView("srcEnable").value_or("all");
        if (enabled == "all" || enabled == "audio") {
            if (const auto angle = source.attributeView("angleID")) {
                angles.emplace(*angle);
            }
        }
    }
    if (angles.empty()) {
        return std::nullopt;
    }
    return angles;
}

std::optional<std::vector<AudioFilter>> mergeFilters(const std::optional<std::vector<AudioFilter>>& own,
                                                     const std::optional<std::vector<AudioFilter>>& outer) {
    if (!own) {
        return outer;
    }
    if (!outer) {
        return own;
    }
    std::vector<AudioFilter> merged = *own;
    merged.insert(merged.end(), outer->begin(), outer->end());
    return merged;
}

}  // namespace vantrel::FCPXMLParser
