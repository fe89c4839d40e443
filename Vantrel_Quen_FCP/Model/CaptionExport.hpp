#pragma once

#include "Vantrel_Quen_FCP/CaptionData/AudioEditRow.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionSegment.hpp"
#include "Vantrel_Quen_FCP/Captions/CaptionBuilder.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

class AudioModel;
class TemplatePublishedParamsStore;
struct TemplateFolders;

// Where exports go: the save dialog and the request that makes the editing host import a document.
// The window shows real dialogs; headless use saves into a folder and has no host to ask.
class ExportDestination {
public:
    virtual ~ExportDestination() = default;
    // The file to save an export to, offered under the suggested name; nothing when the user cancels.
    virtual std::optional<std::filesystem::path> chooseSaveFile(const std::string& suggestedName) = 0;
    // Asks the host to import the document; false when the request was refused.
    virtual bool openInHost(const std::filesystem::path& document) = 0;
};

// Saves every export into one folder under its suggested name, and records the documents it was
// asked to open (there is no host to open them in).
class FolderExportDestination : public ExportDestination {
public:
    explicit FolderExportDestination(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<std::filesystem::path> chooseSaveFile(const std::string& suggestedName) override;
    bool openInHost(const std::filesystem::path& document) override;
    const std::vector<std::filesystem::path>& openedDocuments() const { return opened_; }

private:
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> opened_;
};

// An export that did not reach its file or the host. The message is for the user.
class CaptionExportError : public std::runtime_error {
public:
    enum class Kind { writeFailed, openFailed };
    CaptionExportError(Kind kind, const std::string& userMessage, std::string detail = {})
        : std::runtime_error(userMessage), kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

// Turning the edit stage's transcript rows into captions and exporting them: the clips and rows
// an export uses, the caption segments with the model's style and export settings, the SRT file and
// the FCPXML documents the host imports, and where captions of different clips overlap. Main
// thread only; `language` is the transcript language (nothing means "en").
namespace CaptionExport {

// The clip indices the edit stage exports: its selection, or every clip when it has none.
std::set<std::int64_t> editSelection(const AudioModel& model);

// The export frame: the typed width and height (decimal, optional sign), else the project's, else
// 1920 by 1080. A side of 0 or less is never used: the next source stands in for it.
std::pair<int, int> exportFrameSize(const AudioModel& model);

// The rows and clips of the chosen clip indices; -1 adds the project-wide rows under an extra
// clip "project:<name>" at the end of the clip list.
std::pair<std::vector<AudioEditRow>, std::vector<FCPXMLParser::AudioClip>> captionInputs(
    const AudioModel& model, const std::vector<AudioEditRow>& rows, const std::set<std::int64_t>& indices);

// The captions of the edit selection (none means every clip).
std::vector<CaptionSegment> captionSegments(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                                            const std::optional<std::string>& language);

// "<project>_<UTC time with '-' for ':'>.srt"; "captions" without a project. The project name is
// made safe as a file name: no separators, control characters or leading dots.
std::string srtFileName(const std::optional<std::string>& projectName, std::chrono::system_clock::time_point now);

// Saves the SRT text of the captions where the destination says; the saved file, or nothing when
// the user cancelled. Throws CaptionExportError(writeFailed) when the file cannot be written.
std::optional<std::filesystem::path> exportSRT(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                                               const std::optional<std::string>& language,
                                               ExportDestination& destination,
                                               std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The native captions document (CEA-608 fitting for that format, overlaps trimmed, gaps closed
// when asked).
std::string captionsFCPXML(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                           const std::optional<std::string>& language);

// The titles document for the import types `title` and `subtitles`: the active template with its
// parameters and text style, one lane per clip when captions of different clips overlap.
std::string titlesFCPXML(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                         const std::optional<std::string>& language, const TemplatePublishedParamsStore& store);

// Writes the document for the model's import type into the user's private temporary folder, under
// a name of its own, and asks the host to import it; returns the document. The document of this
// process's previous export is removed. Throws CaptionExportError: writeFailed (and nothing is
// opened, not even an earlier export) or openFailed.
std::filesystem::path exportFCPXML(const AudioModel& model, const std::vector<AudioEditRow>& rows,
                                   const std::optional<std::string>& language, const TemplatePublishedParamsStore& store,
                                   ExportDestination& destination);

// The editing host's native pasteboard payload of the captions: native captions of the model's
// format for the import type `caption`, else titles with the active template (one storyline per
// clip when captions of different clips overlap), 3600 s into the host's timeline. Nothing when
// there is nothing to deliver or the payload cannot be built (logged).
std::optional<std::vector<std::uint8_t>> fcpPasteboardData(const AudioModel& model,
                                                           const std::vector<AudioEditRow>& rows,
                                                           const std::optional<std::string>& language,
                                                           const TemplatePublishedParamsStore& store,
                                                           const TemplateFolders& folders);
// The same from caption segments, with the payload templates from the given bundle folder.
std::optional<std::vector<std::uint8_t>> pasteboardPayload(const AudioModel& model, std::vector<CaptionSegment> segments,
                                                           const TemplatePublishedParamsStore& store,
                                                           const TemplateFolders& folders,
                                                           const std::optional<std::filesystem::path>& templateBundle);

// Where transcribed clips of the edit selection overlap on the timeline, in sweep order.
std::vector<CaptionBuilder::OverlapRegion> captionOverlapRegions(
    const AudioModel& model, const std::function<bool(const FCPXMLParser::AudioClip&)>& isTranscribed);

// The segments of each clip index, in segment order.
std::map<int, std::vector<CaptionSegment>> groupSegmentsByClip(const std::vector<CaptionSegment>& segments);

}  // namespace CaptionExport

}  // namespace vantrel
