#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel {

class AudioModel;
class TranscriptionStore;

// The caption tool without a window, as the editing host would drive it: the tool model opens on
// this process's state (Application Support, so a state folder is chosen with the XDG variables),
// the project file is dropped on it, the chosen clips are transcribed with the chosen speech model,
// and the caption exports run into a folder. Progress goes to `progress` as it happens.
//
// Where the speech model is not installed it is downloaded as the Setup tab would; where that
// fails (no network), a random-weight stand-in in the same file format is used for this run only,
// so every other step still runs on real files (its words are random). The stand-in is never put
// where installed models live, and nothing of it outlives the run.
//
// Where transcribed clips overlap, the SRT file and native captions are refused, as the export
// sidebar refuses them; titles go on one lane per clip.
//
// A run sweeps the temporary files that killed runs left behind, and removes its own on every way
// out. A stop asked for from outside (TerminationRequest, installed by the program) ends it early,
// as CaptionHostError(interrupted), once the run's files are gone.
//
// Runs on the calling thread, which acts as the main thread: it pumps the main queue while it waits.

enum class CaptionExportKind { srt, captionsFCPXML, titlesFCPXML };

struct CaptionJob {
    std::filesystem::path project;                   // the FCPXML file (or ".fcpxmld" bundle) to drop
    std::optional<std::string> projectName;          // which project of a library or event export
    std::filesystem::path outputFolder;              // created when missing
    std::optional<std::set<std::int64_t>> clips;     // indices into the dialogue clips; nothing: all
    std::optional<std::string> modelID;              // nothing: the catalogue's smallest model
    std::optional<std::string> language;             // nothing: the stored choice
    bool downloadMissingModel = true;
    bool standInWhenUnavailable = true;
    std::vector<CaptionExportKind> exports{CaptionExportKind::srt, CaptionExportKind::captionsFCPXML,
                                           CaptionExportKind::titlesFCPXML};
};

struct CaptionJobResult {
    std::string projectName;
    std::size_t clipCount = 0;       // dialogue clips of the project
    std::size_t transcribedWords = 0;
    bool usedStandInModel = false;
    std::vector<std::filesystem::path> outputs;  // in the order of the job's exports
    // The chosen clips that could not be transcribed (their media missing or unreadable), each as
    // "<clip>: <why>". A run with such clips still exports the others; its status says so.
    std::vector<std::string> failedClips;
};

// A job that could not run to the end. The message is for the user.
class CaptionHostError : public std::runtime_error {
public:
    enum class Kind {
        badArguments,
        projectUnreadable,
        dropRefused,
        noDialogue,
        badSelection,
        modelUnavailable,
        transcriptionFailed,
        overlappingCaptions,
        exportFailed,
        interrupted,
        choiceNeeded,  // the file holds several projects and none was chosen
        nothingHeard,  // the chosen clips were transcribed, but no word was heard
    };
    CaptionHostError(Kind kind, const std::string& userMessage) : std::runtime_error(userMessage), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Runs the whole job. Throws CaptionHostError.
CaptionJobResult runCaptionJob(const CaptionJob& job, std::ostream& progress);

// What quen-captions ends with, as its usage lists them.
enum class CaptionExitStatus {
    done = 0,          // every chosen clip transcribed, every export written
    failed = 1,        // the job could not run to the end; nothing was exported
    usage = 2,         // bad arguments, or a project to choose
    partlyDone = 3,    // exported, but some chosen clips could not be read
    nothingHeard = 4,  // no word was heard in the chosen clips; nothing was exported
};

// Where transcribed clips of the model overlap on the timeline, an SRT file and native captions
// would hold overlapping captions: the export sidebar offers neither then, and nor does the job.
// Throws CaptionHostError(overlappingCaptions), saying where and what to do instead, when the
// exports include one of them. Titles go on one lane per clip; true when clips overlap.
// The check depends only on the project and the exports, so a job makes it before it transcribes:
// `chosen` are the clips (indices into the model's clips) whose captions the exports would hold.
bool refuseOverlappingCaptions(const AudioModel& model, const std::set<std::int64_t>& chosen,
                               const std::vector<CaptionExportKind>& exports);

// The command line of quen-captions: the job, and the folder that holds the tool's state (its
// settings, transcripts and speech models), when one is given.
struct CaptionHostArguments {
    CaptionJob job;
    std::optional<std::filesystem::path> stateFolder;
};
// Throws CaptionHostError(badArguments) with a message naming the bad argument.
CaptionHostArguments captionHostArgumentsFrom(const std::vector<std::string>& arguments);
std::string captionHostUsage();
// Points the tool's Application Support and settings into the folder (XDG_DATA_HOME and
// XDG_CONFIG_HOME below it). Call before anything reads them.
void useStateFolder(const std::filesystem::path& folder);

}  // namespace vantrel
