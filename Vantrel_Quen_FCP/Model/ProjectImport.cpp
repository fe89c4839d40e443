/*
 * Fills an AudioModel from a parsed FCPXML document, or empties its project when a drop is
 * refused. Loading sorts the document's clips by whether their media file is on disk: those found
 * go to the model in their order, the others leave only their names. The selections hold positions
 * in the clip lists, so they are set after the lists are stored, and a republish request may then
 * replace the default one. Format and export settings come last.
 */
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"

#include "Platform/Foundation/FileURL.hpp"
#include "Vantrel_Quen_FCP/Captions/Framerate.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

#include <filesystem>
#include <string_view>
#include <unordered_map>

namespace vantrel::ProjectImport {

namespace {

// The local file a clip's media URL names, when it exists.
bool mediaExists(const FCPXMLParser::AudioClip& clip) {
    if (!clip.url) {
        return false;
    }
    // An exception while the URL is resolved counts as missing media, so one malformed URL costs
    // one clip and not the whole load.
    try {
        const auto resolved = clip.resolveURL();
        const auto path = localPathFromURL(resolved.url);
        std::error_code error;
        // With the error_code overload a failed lookup gives false instead of throwing.
        return path && std::filesystem::exists(*path, error);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

FCPXMLParser::ProjectFormat defaultProjectFormat() {
    FCPXMLParser::ProjectFormat format;
    format.name = "FFVideoFormat1080p60";
    // 100/6000 s is 1/60 s a frame, which is 60 frames per second.
    format.frameDuration = "100/6000s";
    format.width = 1920;
    format.height = 1080;
    return format;
}

void loadProject(AudioModel& model, const XMLDocument& document, const PendingRepublishClips& pendingRepublishClips) {
    auto lists = FCPXMLParser::audioClipLists(document);
    model.deepNestingLeftOut = lists.deepNestingLeftOut;
    model.audioClips = std::move(lists.dialogue);
    std::vector<std::string> missing;
    // Long projects cut a few media files into thousands of clips: each file is looked for once.
    std::unordered_map<std::string_view, bool> existing;
    std::vector<bool> exists;
    exists.reserve(lists.all.size());
    for (const auto& clip : lists.all) {
        // `added` is true only for the first clip with a given URL, so ten clips cut from one file
        // cost one lookup.
        auto [known, added] = existing.try_emplace(clip.url ? std::string_view(*clip.url) : std::string_view());
        if (added) {
            known->second = mediaExists(clip);
        }
        exists.push_back(known->second);
    }
    existing.clear();  // its keys view the clips' URLs, which move below
    // The clips whose media exists close up in place, in their order.
    auto& kept = lists.all;
    std::size_t keptCount = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!exists[i]) {
            missing.push_back(kept[i].name);
        } else {
            // Moving a clip onto itself could empty it, so clips before the first gap stay put.
            // With media for clips 0 and 2 only, clip 2 moves to slot 1, keptCount ends at 2 and
            // the erase drops the last slot.
            if (keptCount != i) {
                kept[keptCount] = std::move(kept[i]);
            }
            ++keptCount;
        }
    }
    kept.erase(kept.begin() + std::ptrdiff_t(keptCount), kept.end());
    model.allAudioClips = std::move(kept);
    model.excludedClipNames = std::move(missing);
    // Computed from the stored list, since `kept` has been moved from.
    model.allClipsSignature = clipsSignature(model.allAudioClips);
    std::set<std::int64_t> everyClip;
    for (std::size_t i = 0; i < model.allAudioClips.get().size(); ++i) {
        // These are positions in the filtered list, not in the document.
        everyClip.insert(static_cast<std::int64_t>(i));
    }
    model.pallixSelectedClips = std::move(everyClip);
    model.selectedClips = std::set<std::int64_t>{};
    model.editSelectedClips = std::nullopt;
    model.dropItems = FCPXMLParser::dropItems(document);
    if (pendingRepublishClips) {
        const auto& items = model.dropItems.get();
        const auto projectName = items.empty() ? std::nullopt : std::optional(items.front().name);
        // The request sees the same filtered list, so its indices fit allAudioClips. No answer
        // keeps every clip selected; an empty set selects none.
        if (auto requested = pendingRepublishClips(projectName, model.allAudioClips)) {
            model.pallixSelectedClips = std::move(*requested);
        }
    }
    const auto format = FCPXMLParser::projectFormat(document).value_or(defaultProjectFormat());
    model.projectFormat = format;
    model.exportWidth = std::to_string(format.width);
    model.exportHeight = std::to_string(format.height);
    model.exportFramerate = framerateForFrameDuration(format.frameDuration);
    model.exportSettingsInitialized = true;
    model.useTimecode = !format.frameRateLabel().empty();
}

void refuseDrop(AudioModel& model) {
    model.audioClips = std::vector<FCPXMLParser::AudioClip>{};
    model.selectedClips = std::set<std::int64_t>{};
    model.editSelectedClips = std::nullopt;
    model.allAudioClips = std::vector<FCPXMLParser::AudioClip>{};
    model.excludedClipNames = std::vector<std::string>{};
    model.allClipsSignature = std::string();
    model.pallixSelectedClips = std::set<std::int64_t>{};
    model.dropItems = std::vector<FCPXMLParser::DropItem>{};
    model.projectFormat = std::nullopt;
}

}  // namespace vantrel::ProjectImport
