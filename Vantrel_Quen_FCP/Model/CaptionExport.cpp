/*
 * Turns transcript rows into caption segments and delivers them as an SRT file, an FCPXML document
 * for the host, or a pasteboard payload. Each route gets its segments from captionSegments, which
 * combines the edit selection, the model's styles and the frame size. The FCPXML and pasteboard
 * routes then branch on the import type: native captions share nativeCaptionSegments, while titles
 * are split by clip when segments overlap. A file that cannot be written is reported by exception,
 * but a payload that cannot be archived is logged and returned as nothing. The model is only read;
 * the one thing remembered between calls is the path of the last FCPXML document.
 */
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileURL.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Text/TextJoin.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionFormat.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPCaptionPasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPTitlePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLBuilder.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/TitleParameters.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <algorithm>
#include <ctime>
#include <limits>

namespace vantrel {

namespace {

// A frame side: a decimal integer with an optional sign, above 0 and within an int; nothing
// otherwise. A side of 0 or less would make every caption width and position meaningless.
std::optional<int> positiveSize(const std::string& text) {
    // The text is read as 64 bits before the range check, so "3000000000" is rejected here and
    // does not wrap in the cast to int.
    const auto value = FCPXMLNumbers::parseInt64(text);
    if (!value || *value <= 0 || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// The same range rule for sides that are already numbers, such as those of the project's format.
std::optional<int> positiveSize(std::int64_t value) {
    if (value <= 0 || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// A project name as part of a file name: separators and control characters become "_", and a
// leading dot cannot make the file hidden or name a parent folder.
std::string safeFileNamePart(const std::string& name) {
    std::string safe;
    for (const char c : name) {
        // Plain char may be signed. Without the cast, the bytes of non-ASCII UTF-8 characters
        // would be negative, count as below 0x20 and turn into "_".
        const auto byte = static_cast<unsigned char>(c);
        safe += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    // One replacement ends the loop, because the name then starts with "_": "../a" is ".._a" after
    // the loop above and "_._a" after this one.
    while (!safe.empty() && safe.front() == '.') {
        safe.front() = '_';
    }
    return safe.empty() ? "captions" : safe;
}

// Exports are the user's documents: as readable as any new file, or as the file they replace.
void writeText(const std::filesystem::path& file, const std::string& text) {
    try {
        // Only filesystem errors are translated, with a short message for the user and the full
        // text as detail. Other exceptions pass through unchanged.
        writeFileAtomically(file, text, FileAccess::document);
    } catch (const std::filesystem::filesystem_error& e) {
        throw CaptionExportError(CaptionExportError::Kind::writeFailed,
                                 "The captions could not be saved: " + e.code().message() + ".", e.what());
    }
}

// The native captions of the model's format: CEA-608 wrapped, fitted and checked; overlaps within a
// clip trimmed; gaps closed when asked.
std::vector<CaptionSegment> nativeCaptionSegments(const AudioModel& model, std::vector<CaptionSegment> segments,
                                                  const std::string& frameDuration) {
    constexpr int kCEA608LineLength = 32;
    const CaptionStyleSettings style = model.captionStyle();
    if (model.captionFormat.get() == CaptionFormat::cea608) {
        // The order matters: fitting works on wrapped lines, and validation comes after both
        // because it has to see the segments that will be exported, not the ones fitting may still
        // change.
        const int lines = lineCount(style.captionLines);
        segments = CaptionBuilder::wrapLines(segments, kCEA608LineLength, lines);
        segments = CaptionBuilder::fitSegments(segments, kCEA608LineLength, lines, wordsPerLineLimit(style));
        segments = CaptionBuilder::validateCEA608(segments, frameDuration);
    }
    // Applies to every caption format, after the CEA-608 steps, so it works on the segments they
    // produced.
    segments = CaptionBuilder::trimOverlapsWithinClip(std::move(segments));
    if (style.noGaps) {
        // Gaps are closed last, measured from the times that trimming left.
        segments = CaptionBuilder::closeGaps(std::move(segments));
    }
    return segments;
}

Logger exportLog() { return Logger("com.vantrel", "export"); }

}  // namespace

std::optional<std::filesystem::path> FolderExportDestination::chooseSaveFile(const std::string& suggestedName) {
    // Never returns nothing, so an SRT export to this destination cannot be cancelled. The folder
    // is neither checked nor created here; if it is missing, that shows up when the file is
    // written.
    return folder_ / suggestedName;
}

bool FolderExportDestination::openInHost(const std::filesystem::path& document) {
    // Only the path is recorded. exportFCPXML deletes its previous document on the next export, so
    // an earlier entry in this list can name a file that is gone.
    opened_.push_back(document);
    return true;
}

namespace CaptionExport {

std::set<std::int64_t> editSelection(const AudioModel& model) {
    // A selection that is set but empty is returned as it is and exports no clip; only an unset
    // one falls through to every clip.
    if (const auto& chosen = model.editSelectedClips.get()) {
        return *chosen;
    }
    // Holds the indices 0 to size - 1 and never -1, so project-wide rows are exported only when
    // the selection names them.
    std::set<std::int64_t> all;
    for (std::size_t i = 0; i < model.audioClips.get().size(); ++i) {
        all.insert(static_cast<std::int64_t>(i));
    }
    return all;
}

std::pair<int, int> exportFrameSize(const AudioModel& model) {
    const auto& format = model.projectFormat.get();
    // Each side falls back by itself. A typed width of 1280 and a typed height of 0, with a 3840
    // by 2160 project, give 1280 by 2160.
    const auto side = [](const std::string& typed, std::optional<std::int64_t> project, int fallback) {
        if (const auto size = positiveSize(typed)) {
            return *size;
        }
        return (project ? positiveSize(*project) : std::nullopt).value_or(fallback);
    };
    return {side(model.exportWidth.get(), format ? std::optional(format->width) : std::nullopt, 1920),
            side(model.exportHeight.get(), format ? std::optional(format->height) : std::nullopt, 1080)};
}

std::pair<std::vector<AudioEditRow>, std::vector<FCPXMLParser::AudioClip>> captionInputs(
    const AudioModel& model, const std::vector<AudioEditRow>& rows, const std::set<std::int64_t>& indices) {
    // One past the last clip, which is where the project record is appended below. With 3 clips
    // and the indices {1, -1}, project-wide rows move to index 3, the rows of clip 1 stay, and
    // clips[3] is the project record.
    const int clipCount = static_cast<int>(model.audioClips.get().size());
    const bool withProject = indices.contains(-1);
    std::vector<AudioEditRow> kept;
    for (const auto& row : rows) {
        // Clip rows all pass this loop and are filtered by index in the next one. Project-wide
        // rows are settled here: without -1 they are dropped, and their headers are dropped in
        // either case.
        if (!row.isProjectWide) {
            kept.push_back(row);
        } else if (withProject && !row.isHeader) {
            // The caller's rows are const, so the new index goes into a copy.
            AudioEditRow projectRow = row;
            projectRow.clipIndex = clipCount;
            projectRow.isHeader = false;
            kept.push_back(std::move(projectRow));
        }
    }
    std::vector<AudioEditRow> chosen;
    for (auto& row : kept) {
        // Moved project rows need their own test, since the selection holds -1 for them and not
        // clipCount. Clip headers stay whatever their index.
        if (row.isHeader || row.clipIndex == clipCount || indices.contains(row.clipIndex)) {
            chosen.push_back(std::move(row));
        }
    }
    // A copy, so the record added below does not reach the model. The list keeps clips that were
    // not chosen, because rows refer to clips by position and removing one would shift the others.
    std::vector<FCPXMLParser::AudioClip> clips = model.audioClips;
    if (withProject) {
        // The record the transcript store keys project-wide captions by: times 0, so the rows keep
        // their times as timeline times.
        FCPXMLParser::AudioClip project;
        project.name = "project:" + model.projectName();
        clips.push_back(std::move(project));
    }
    return {std::move(chosen), std::move(clips)};
}

std::vector<CaptionSegment> captionSegments(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                                            const std::optional<std::string>& language) {
    // The language is passed on as given, even when it is absent; no default is put in at this
    // point.
    const auto [chosenRows, clips] = captionInputs(model, rows, editSelection(model));
    const auto [width, height] = exportFrameSize(model);
    return CaptionBuilder::buildSegments(chosenRows, clips, model.captionStyle(), model.textStyle(), width, height,
                                         language);
}

std::string srtFileName(const std::optional<std::string>& projectName, std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    // With a four-digit year the stamp is 20 characters, which fits the buffer with its
    // terminator. Hyphens replace the colons of the time.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &parts);
    // "_", the 20-character stamp and ".srt" make 25 bytes, which leaves 230 for the name.
    const std::string suffix = std::string("_") + stamp + ".srt";
    std::string name = projectName ? safeFileNamePart(*projectName) : std::string("captions");
    // A file name holds at most 255 bytes. A long project name (80 CJK characters are 240 bytes) is
    // cut to what leaves room for the stamp, at a character's edge, never inside one.
    constexpr std::size_t kMaxFileNameBytes = 255;
    if (name.size() + suffix.size() > kMaxFileNameBytes) {
        std::string cut;
        // Whole grapheme clusters are added while they fit. For 80 characters of 3 bytes each, 76
        // are kept: 228 + 25 is 253, while a 77th would make 256.
        for (const auto& character : graphemeClusters(name)) {
            if (cut.size() + character.size() + suffix.size() > kMaxFileNameBytes) {
                break;
            }
            cut += character;
        }
        // Nothing is kept when the first cluster alone is longer than the room left, so the
        // default name stands in.
        name = cut.empty() ? std::string("captions") : std::move(cut);
    }
    return name + suffix;
}

std::optional<std::filesystem::path> exportSRT(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                                               const std::optional<std::string>& language,
                                               ExportDestination& destination, std::chrono::system_clock::time_point now) {
    // The text is built before the destination is asked, so a failure in building it comes before
    // the user has picked a file.
    const std::string text = CaptionBuilder::srtText(captionSegments(model, rows, language));
    const auto& items = model.dropItems.get();
    // The name comes from the first drop item; with no items, srtFileName uses its default.
    const auto file =
        destination.chooseSaveFile(srtFileName(items.empty() ? std::nullopt : std::optional(items.front().name), now));
    if (!file) {
        return std::nullopt;
    }
    writeText(*file, text);
    return file;
}

std::string captionsFCPXML(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                           const std::optional<std::string>& language) {
    // One frame duration serves both the CEA-608 check and the document, so the captions are
    // checked against the rate they are written with.
    const std::string frameDuration = rawValue(model.exportFramerate.get());
    std::vector<CaptionSegment> segments =
        nativeCaptionSegments(model, captionSegments(model, rows, language), frameDuration);
    const auto [width, height] = exportFrameSize(model);
    // The language goes into the caption role, and this is where a missing one becomes "en".
    const std::string role = captionRole(language.value_or("en"), model.captionFormat.get());
    return FCPXMLBuilder::captionsDocument(std::move(segments), width, height, frameDuration, role,
                                           model.captionFormat.get());
}

std::string titlesFCPXML(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                         const std::optional<std::string>& language, const TemplatePublishedParamsStore& store) {
    // Overlaps inside a clip are trimmed first, so the overlap test below is left with those
    // between different clips.
    std::vector<CaptionSegment> segments = CaptionBuilder::trimOverlapsWithinClip(captionSegments(model, rows, language));
    const auto [width, height] = exportFrameSize(model);
    const CaptionTemplate active = TitleParameters::activeTitleTemplate(model);
    // A template without stored settings is written with perWordStartsAtZero false.
    const auto settings = store.settingsFor(active.id);
    std::vector<std::vector<CaptionSegment>> lanes;
    if (CaptionBuilder::hasOverlaps(segments)) {
        // The groups come in ascending clip index, which sets the lane order. Project-wide
        // captions carry the highest index and so form the last lane.
        for (auto& [clipIndex, clipSegments] : groupSegmentsByClip(segments)) {
            lanes.push_back(std::move(clipSegments));
        }
    } else {
        lanes.push_back(std::move(segments));
    }
    return FCPXMLBuilder::titlesDocument(lanes, TitleParameters::activeTextStyle(model, store), width, height,
                                         rawValue(model.exportFramerate.get()), active,
                                         TitleParameters::publishedParamEntries(model, store),
                                         settings && settings->perWordStartsAtZero,
                                         TitleParameters::titleTextStyleAttributes(model, store), "subtitles.subtitles-1");
}

std::filesystem::path exportFCPXML(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                                   const std::optional<std::string>& language, const TemplatePublishedParamsStore& store,
                                   ExportDestination& destination) {
    // Every import type other than `caption` takes the titles route. The text is complete before a
    // file is touched, so an exception while building it leaves the previous document in place.
    const std::string text = model.captionImportType.get() == CaptionImportType::caption
                                 ? captionsFCPXML(model, rows, language)
                                 : titlesFCPXML(model, rows, language, store);
    // A name of its own for every document, so that two exports (of this process or another) can
    // never hand the host each other's captions; the one this process wrote before goes.
    static std::filesystem::path previousDocument;
    std::filesystem::path file;
    // Finding the temporary folder can fail too; that is reported with the same kind as a failed
    // write, so callers handle one case.
    try {
        file = temporaryDirectory() / ("vantrel_captions_" + newUUIDString() + ".fcpxml");
    } catch (const std::exception& e) {
        throw CaptionExportError(CaptionExportError::Kind::writeFailed,
                                 "The captions could not be saved for the editing host.", e.what());
    }
    // The new document is written before the old one is removed. If the write throws, the old file
    // and its remembered path both stay, and the host is not asked to open anything.
    writeText(file, text);
    if (!previousDocument.empty()) {
        // The error_code overload does not throw, so an old document that is already gone or
        // cannot be deleted does not stop this export.
        std::error_code ignored;
        std::filesystem::remove(previousDocument, ignored);
    }
    // Remembered before the host is asked: if it refuses, the file stays on disk for now and the
    // next export still removes it.
    previousDocument = file;
    if (!destination.openInHost(file)) {
        throw CaptionExportError(CaptionExportError::Kind::openFailed,
                                 "The editing host did not accept the captions document.", file.string());
    }
    return file;
}

std::optional<std::vector<std::uint8_t>> fcpPasteboardData(const AudioModel& model,
                                                           const std::vector<AudioEditRow>& rows,
                                                           const std::optional<std::string>& language,
                                                           const TemplatePublishedParamsStore& store,
                                                           const TemplateFolders& folders) {
    // Takes the same segments as the file exports and looks up the payload templates in the
    // extension's bundle; pasteboardPayload does the rest.
    return pasteboardPayload(model, captionSegments(model, rows, language), store, folders,
                             FCPNativePasteboardBuilder::extensionBundle());
}

std::optional<std::vector<std::uint8_t>> pasteboardPayload(const AudioModel& model, std::vector<CaptionSegment> segments,
                                                           const TemplatePublishedParamsStore& store,
                                                           const TemplateFolders& folders,
                                                           const std::optional<std::filesystem::path>& templateBundle) {
    namespace Titles = FCPNativePasteboardBuilder;
    // Passed to both builders, so native captions and titles land at the same place in the
    // timeline.
    constexpr double kTimelineOffset = 3600;
    const std::string frameDuration = rawValue(model.exportFramerate.get());
    try {
        if (model.captionImportType.get() == CaptionImportType::caption) {
            std::vector<FCPCaptionPasteboardBuilder::Entry> entries;
            for (const auto& segment : nativeCaptionSegments(model, std::move(segments), frameDuration)) {
                // The builder takes a duration, not an end time: a segment from 12.0 to 14.5 s
                // becomes a start of 12.0 and a length of 2.5. Its lines are joined into one text.
                entries.push_back({joined(segment.lines, "\n"), segment.startTime, segment.endTime - segment.startTime});
            }
            return FCPCaptionPasteboardBuilder::build(entries, model.captionFormat.get(), frameDuration, kTimelineOffset,
                                                      templateBundle);
        }
        auto entry = [](const CaptionSegment& segment) {
            // The check for no lines is needed because front() on an empty vector is undefined.
            return Titles::TitleEntry{segment.lines.empty() ? std::string() : segment.lines.front(), segment.text,
                                      segment.startTime, segment.endTime - segment.startTime, segment.wordStarts};
        };
        std::vector<std::vector<Titles::TitleEntry>> groups;
        // Overlapping captions cannot share one sequence, so each clip gets a group of its own.
        // Otherwise a single group holds all segments in their given order.
        if (CaptionBuilder::hasOverlaps(segments)) {
            for (const auto& [clipIndex, clipSegments] : groupSegmentsByClip(segments)) {
                auto& group = groups.emplace_back();
                for (const auto& segment : clipSegments) {
                    group.push_back(entry(segment));
                }
            }
        } else {
            auto& group = groups.emplace_back();
            for (const auto& segment : segments) {
                group.push_back(entry(segment));
            }
        }
        // One start per group, all 0, so splitting by clip adds no shift to the segment times.
        const std::vector<double> starts(groups.size(), 0.0);

        const TextStyleSettings textStyle = TitleParameters::activeTextStyle(model, store);
        Titles::Style style;
        // The model stores one font name; the family is looked up from it, while the name itself
        // goes out as the PostScript name.
        style.fontFamily = FCPXMLBuilder::fontInfo(textStyle.textFont).familyName;
        style.fontPostScript = textStyle.textFont;
        style.fontSize = static_cast<std::int64_t>(TitleParameters::titleFontSize(textStyle.textSize));
        style.colorR = textStyle.textColorR;
        style.colorG = textStyle.textColorG;
        style.colorB = textStyle.textColorB;
        style.colorA = textStyle.textColorA;
        style.yPositionPercent = textStyle.textYPosition;

        const CaptionTemplate active = TitleParameters::activeTitleTemplate(model);
        std::optional<Titles::TemplateInfo> info;
        std::vector<Titles::EffectValueEntry> values;
        // A built-in template with the import type `title` skips this block, so the builder gets
        // no template info and no effect values. A built-in template used for `subtitles` gets
        // both, as does every template that is not built in.
        if (!active.isBuiltIn || model.captionImportType.get() == CaptionImportType::subtitles) {
            Titles::TemplateInfo templateInfo;
            templateInfo.effectID = active.uid;
            const auto moti = active.motiURL(folders);
            // When no template file is found, the template's uid stands in as the path.
            templateInfo.fileURL = fileURLString(moti ? *moti : std::filesystem::path(active.uid));
            templateInfo.name = active.name;
            templateInfo.wordsInKeyPath = active.wordsInKeyPath;
            templateInfo.wordsInParamName = active.wordsInParamName;
            // Without stored settings these fields keep the defaults of TemplateInfo.
            if (const auto settings = store.settingsFor(active.id)) {
                templateInfo.perWordStartsAtZero = settings->perWordStartsAtZero;
                templateInfo.textOzmlKey = settings->textOzmlKey;
                templateInfo.textOzml = settings->textOzml;
                templateInfo.textOzmlDefaultText = settings->textOzmlDefaultText;
                templateInfo.textOzmlStyleID = settings->textOzmlStyleID;
            }
            templateInfo.verticalAlignmentTag = TitleParameters::verticalAlignmentTag(model, store);
            info = std::move(templateInfo);
            values = TitleParameters::templateEffectValues(model, store);
        }
        return Titles::build(groups, starts, style, frameDuration, info, kTimelineOffset, values,
                             Titles::kTitleRoleIdentifier, templateBundle);
    } catch (const PasteboardArchiveError& e) {
        // Only archive errors end here: the detail goes to the log and the caller gets nothing.
        // Other exceptions leave the function.
        exportLog().error("pasteboard payload: " + e.detail());
        return std::nullopt;
    }
}

std::vector<CaptionBuilder::OverlapRegion> captionOverlapRegions(
    const AudioModel& model, const std::function<bool(const FCPXMLParser::AudioClip&)>& isTranscribed) {
    const auto indices = editSelection(model);
    // Pointers into the model's own list, which avoids copying clips; they hold only while that
    // list is unchanged, as it is during this call.
    std::vector<const FCPXMLParser::AudioClip*> clips;
    const auto& all = model.audioClips.get();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The predicate is asked only about selected clips. A -1 in the selection matches no
        // index, so project-wide captions play no part.
        if (indices.contains(static_cast<std::int64_t>(i)) && isTranscribed(all[i])) {
            clips.push_back(&all[i]);
        }
    }
    // The sweep below needs clips by start time; those with equal starts keep their list order.
    std::stable_sort(clips.begin(), clips.end(), [](const auto* a, const auto* b) { return a->start < b->start; });
    std::vector<CaptionBuilder::OverlapRegion> regions;
    // The furthest end seen so far. Minus infinity keeps the first clip from counting as an
    // overlap.
    double reach = -std::numeric_limits<double>::infinity();
    for (const auto* clip : clips) {
        // The 1 ms tolerance keeps clips that merely touch at a cut from being reported over a
        // rounding difference.
        if (clip->start < reach - 0.001) {
            // Clips 0–10, 4–6 and 8–12 give the regions 4–6 and 8–10: the first ends with the
            // inner clip, the second at the reach of the long one. Regions are not merged, so
            // nested clips can give regions that overlap each other.
            regions.push_back({clip->start, std::min(clip->end, reach)});
        }
        // The reach never moves back. In that example the clip ending at 6 leaves it at 10,
        // without which the overlap at 8 would be missed.
        if (clip->end >= reach) {
            reach = clip->end;
        }
    }
    return regions;
}

std::map<int, std::vector<CaptionSegment>> groupSegmentsByClip(const std::vector<CaptionSegment>& segments) {
    // A map keeps the groups in ascending clip index, which the title lanes and storylines rely on
    // for their order. Clips without segments get no entry, and no segments give an empty map.
    std::map<int, std::vector<CaptionSegment>> groups;
    for (const auto& segment : segments) {
        groups[segment.clipIndex].push_back(segment);
    }
    return groups;
}

}  // namespace CaptionExport

}  // namespace vantrel
