#pragma once

#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLAudioReaders.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLResources.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The timeline walk: turns a document's timeline structure (spines, gaps, storylines, connected
// clips, compound and multicam clips) into the flat list of audio clips, in document order, depth
// first. Compound and multicam clips open a CompoundContext that maps their inner timeline onto the
// main timeline and cuts inner clips to the part the enclosing clip shows; a context opened inside
// another is combined with it, so inner clips are always placed and cut on the project's timeline.
// Stateless apart from the recursion; runs on the caller's thread and only appends to its list.
namespace vantrel::FCPXMLParser {

// One list a walk fills: the clips its rule lets in (dialogue clips, or every clip with audio), and
// the bounds it keeps while entering compound and multicam media.
struct WalkList {
    bool dialogueOnly = false;
    std::vector<AudioClip> result = {};
    // The compound and multicam media the walk is inside for this list, outermost first.
    std::vector<std::string> mediaInWalk = {};
    // How many times the walk has entered a media for this list, and whether it has said that it stopped.
    std::size_t mediaEntries = 0;
    bool stoppedEntering = false;
    // Whether the walk left out media nested deeper than kMaxMediaNesting, and said so.
    bool stoppedNesting = false;
    // The retiming points of the list's clips so far, and whether it has said that it stopped
    // taking retimed clips.
    std::size_t retimePoints = 0;
    bool stoppedRetiming = false;
};

// What every step of a walk reads, built once per document, and the lists it appends to: one, or
// both kinds at once, so that a caller who wants both walks the document once. Each list comes out
// as a walk for it alone would make it.
struct WalkInputs {
    const AssetIndex& assets;
    const MediaMap& mediaSequences;
    const MediaMap& mediaMulticams;
    const EffectIndex& effects;
    const FrameRateIndex& frameRates;
    std::vector<WalkList> lists;
    // The frame rate of the timeline being walked, which conformed clips play their media at.
    std::optional<double> timelineFrameRate = std::nullopt;
};

// The lists a step of the walk still fills (bit i for lists[i]): a compound whose dialogue is
// switched off is entered for the list of every clip, not for the dialogue list.
using WalkListSet = unsigned;
inline WalkListSet allLists(const WalkInputs& inputs) { return (1u << inputs.lists.size()) - 1; }

// How many compound or multicam media the walk enters one inside another. A media is never entered
// while it is already being walked, so a media that refers to itself, directly or through others,
// is walked once; the bound keeps a long chain of distinct media from exhausting the stack.
inline constexpr std::size_t kMaxMediaNesting = 32;

// A compound that holds another compound twice, and so on down the levels, doubles the walk at every
// level: 32 levels would make billions of clips. The walk enters media at most kMaxMediaEntries times
// in all, and no more once it holds kMaxWalkedClips clips; real projects stay far below both.
inline constexpr std::size_t kMaxMediaEntries = std::size_t{1} << 16;
inline constexpr std::size_t kMaxWalkedClips = std::size_t{1} << 18;

// Each retimed clip keeps up to kMaxTimeMapPoints points; a compound of retimed clips used all over
// could fill gigabytes with them. A list takes retimed clips while they hold no more points than
// this in all (16 MB), and leaves out those beyond.
inline constexpr std::size_t kMaxRetimePoints = std::size_t{1} << 20;

// Walks one child element of the document root: a project's spine, a loose compound, multicam or
// asset clip. Other elements yield nothing.
void walkTopLevel(const XMLNode& element, WalkInputs& inputs);

// Walks the child elements of a container with the given context and time base (the timecode start
// of the timeline those elements lie on), for the lists in `lists`. Recursive.
void walkContainer(const XMLNode& container, const std::optional<CompoundContext>& context, double timeBase,
                   WalkInputs& inputs, WalkListSet lists);

// An asset clip outside any context. Without a time base (a loose clip at the root) it starts at 0.
// Nothing, said in a log line, when its retiming cannot be followed.
std::optional<AudioClip> makeAssetClip(const ClipAudio& clip, const WalkInputs& inputs, std::optional<double> timeBase);

// The record of a "clip" element whose audio is the asset audioRef; nothing when a context hides it
// or its retiming cannot be followed.
std::optional<AudioClip> clipElementRecord(const ClipAudio& clip, const std::string& audioRef,
                                           const std::optional<CompoundContext>& context, const WalkInputs& inputs,
                                           double timeBase);

// Where an element starts on the timeline whose timecode start is timeBase: its "offset", carried
// up through the clips and secondary storylines it is connected to.
double absoluteOffset(const XMLNode& element, double timeBase);

// False only for enabled="0".
bool isEnabled(const XMLNode& element);

// The angle ids that an mc-clip's sources enable for audio; nothing when it has no source or none
// enables audio, which means every angle.
std::optional<std::set<std::string>> activeAudioAngles(const XMLNode& mcClip);

// The clip's own filters followed by the enclosing compounds' filters; nothing when both are absent.
std::optional<std::vector<AudioFilter>> mergeFilters(const std::optional<std::vector<AudioFilter>>& own,
                                                     const std::optional<std::vector<AudioFilter>>& outer);

}  // namespace vantrel::FCPXMLParser
