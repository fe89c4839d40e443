/*
 * Runs one caption job from command line arguments to written files, without a window.
 * captionHostArgumentsFrom turns the arguments into a CaptionJob; runCaptionJob then reads the
 * project, leaves out clips without media, refuses impossible exports, finds a speech model,
 * transcribes and exports, in that order, so the quick refusals come before the long work.
 * Download and transcription are asynchronous: the calling thread pumps the main queue until a
 * flag changes, a stop is requested or a timeout passes, then looks at which of these happened.
 * Failures with a message for the user leave as CaptionHostError, and its kind tells the caller
 * what went wrong. useStateFolder sets environment variables, so it has to run before anything
 * reads them.
 */
#include "Hosts/CaptionHost/HeadlessCaptionHost.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/FileURL.hpp"
#include "Platform/Foundation/TerminationRequest.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"
#include "Platform/XML/XMLDocument.hpp"
#include "Platform/XML/XMLError.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSource.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/TempJanitor.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/AudioProcessingCoordinator.hpp"
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioLanguagePickerModel.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioSetupSettings.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptRows.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <unordered_set>

namespace vantrel {

namespace {

// Long enough for a real model on a slow line or a long project; a stalled run still ends.
constexpr auto kDownloadTimeout = std::chrono::minutes(30);
constexpr auto kTranscriptionTimeout = std::chrono::minutes(60);

// How long a stopped transfer or run may take to let go of its files.
constexpr auto kWindDownTimeout = std::chrono::seconds(10);

using Kind = CaptionHostError::Kind;

// A stop asked for from outside (SIGTERM, SIGINT) ends the job at the next step it notices it.
void throwIfStopRequested() {
    // A stop is polled here rather than acted on in a signal handler. The long waits below also
    // test signalNumber() so that they return early; the call after them then throws, and the
    // unwinding runs the destructors that release the run's resources.
    if (TerminationRequest::signalNumber()) {
        throw CaptionHostError(Kind::interrupted, "Stopped on request; nothing of this run was kept.");
    }
}

// Prints progress lines with a common prefix. It keeps only a reference, so the stream must
// outlive it, and std::endl flushes each line so that a reader at the end of a pipe sees it at
// once.
class Reporter {
public:
    explicit Reporter(std::ostream& out) : out_(out) {}
    void operator()(const std::string& line) const { out_ << "[quen-captions] " << line << std::endl; }

private:
    std::ostream& out_;
};

// Reports a fraction in steps of a tenth, so a long run prints a handful of lines, not thousands.
class FractionSteps {
public:
    // Returns the percentage to print, or nothing while the fraction is still within a tenth
    // already reported. For example 0.37 gives step 3 and returns 30, 0.39 is step 3 again and
    // returns nothing, and 0.52 returns 50, with 40 passed over. Values outside 0 to 1 are
    // clamped, so the result stays within 0 to 100.
    std::optional<int> next(double fraction) {
        const int step = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 10));
        // A fraction that falls back is silent too, because last_ only rises until reset() is
        // called.
        if (step <= last_) {
            return std::nullopt;
        }
        last_ = step;
        return step * 10;
    }
    // -1 lies below step 0, so the first report after a reset is returned even when it is 0%.
    void reset() { last_ = -1; }

private:
    int last_ = -1;
};

// Both failures end as projectUnreadable and differ only in the message: a file that cannot be
// read is named alone, while a parse failure also carries the parser's own text.
XMLDocument readDocument(const std::filesystem::path& file) {
    try {
        return XMLDocument::parseFile(file);
    } catch (const XMLError& error) {
        if (error.kind() == XMLError::Kind::unreadable) {
            throw CaptionHostError(Kind::projectUnreadable, "Cannot read the project file " + file.string() + ".");
        }
        throw CaptionHostError(Kind::projectUnreadable,
                               "The project file " + file.string() + " is not an FCPXML document: " + error.what());
    }
}

// Joins names for a message: the names A and B become "A", "B", and an empty list gives an empty
// string.
std::string quoted(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    }
    return list;
}

// The project the job drops: the document of the file, or of a ".fcpxmld" bundle's
// "Info.fcpxml"; from a library or event export (as the editing host writes its exports) its one
// project, or the one the job names. The drag rule that refuses libraries and events is the
// host's drags'; the command line only ever gets files.
XMLDocument readProject(const CaptionJob& job) {
    // The error_code overload answers false instead of throwing when the path cannot be examined.
    // Such a path goes on as a plain file, and readDocument then reports it as unreadable.
    std::error_code error;
    const bool bundle = std::filesystem::is_directory(job.project, error);
    const auto file = bundle ? job.project / "Info.fcpxml" : job.project;
    if (bundle && !std::filesystem::exists(file, error)) {
        throw CaptionHostError(Kind::projectUnreadable,
                               "The bundle " + job.project.string() + " holds no Info.fcpxml document.");
    }
    auto document = readDocument(file);
    // A document without a library or event is used whole, and job.projectName is not consulted
    // for it.
    if (!FCPXMLParser::containsLibraryOrEvent(document)) {
        return document;
    }
    const auto names = FCPXMLParser::exportedProjectNames(document);
    if (names.empty()) {
        throw CaptionHostError(Kind::dropRefused, "The library or event in " + job.project.string() +
                                                      " holds no project: export a project instead.");
    }
    std::size_t index = 0;
    // A given name must match exactly, even when the export holds one project; of several projects
    // with the same name the first is taken. Without a name, a single project is taken at index 0,
    // and two or more are refused so that the user decides.
    if (job.projectName) {
        const auto found = std::find(names.begin(), names.end(), *job.projectName);
        if (found == names.end()) {
            throw CaptionHostError(Kind::choiceNeeded, "There is no project \"" + *job.projectName + "\" in " +
                                                           job.project.string() + "; it holds " + quoted(names) + ".");
        }
        index = std::size_t(found - names.begin());
    } else if (names.size() > 1) {
        throw CaptionHostError(Kind::choiceNeeded, job.project.string() + " holds " + std::to_string(names.size()) +
                                                       " projects: " + quoted(names) +
                                                       ". Choose one with --project-name NAME.");
    }
    // The index is a position in the list exportedProjectNames made from this same document, so
    // the two calls must keep working on the same one.
    return *FCPXMLParser::exportedProjectDocument(document, index);
}

// Whether the clip's media is a file that is there.
bool mediaIsThere(const FCPXMLParser::AudioClip& clip) {
    // A clip with no URL, a URL that does not map to a local path, and a path that cannot be
    // examined are all treated as missing media, without throwing.
    if (!clip.url) {
        return false;
    }
    const auto path = localPathFromURL(*clip.url);
    std::error_code error;
    return path && std::filesystem::exists(*path, error);
}

// Picks the first catalogue entry whose engine is not parakeet. Only when every entry is parakeet
// does it fall back to the first of the list.
std::string defaultModelID() {
    for (const auto& info : AudioModelManager::availableModels()) {
        if (info.engine != AudioModelManager::Engine::parakeet) {
            return info.id;  // the catalogue lists each engine's models smallest first
        }
    }
    return AudioModelManager::availableModels().front().id;
}

// Refreshes the manager's set before looking into it. ensureModel depends on that when it asks a
// second time after a download.
bool isInstalled(AudioModelManager& manager, const std::string& id) {
    manager.refreshDownloadedModels();
    return manager.downloadedModels.get().contains(id);
}

// A generated stand-in for a model that is not installed, for this run only. It never lies where
// installed models live, so no other run, and no later one, can take it for the real model; and
// it has no name while the run uses it (the engine reads it through this process's descriptor), so
// a run that is interrupted or killed leaves nothing behind.
class StandInModel {
public:
    StandInModel() = default;
    // The object owns one descriptor; a copy would close the same number a second time, when it
    // may already belong to another file.
    StandInModel(const StandInModel&) = delete;
    StandInModel& operator=(const StandInModel&) = delete;
    // With its name already gone, the file's data lasts only as long as something holds it open.
    // The object must therefore live until the engine no longer needs the path that write()
    // returned.
    ~StandInModel() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    // Writes the stand-in; the path the engine loads it from. Throws std::exception.
    std::filesystem::path write() {
        // The name goes once the file is open, or could not be written or opened.
        struct Unnamed {
            std::filesystem::path file;
            // Runs on every way out of write(), including a throw from the model writer or from
            // the failed open. On the good path the descriptor is already open, so removing the
            // name leaves the data readable through it.
            ~Unnamed() {
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
            }
        } written{temporaryDirectory() / ("qv_standin_" + newUUIDString() + ".bin")};
        writeTinyWhisperModel(written.file);
        // O_CLOEXEC keeps the descriptor from passing to a program that this process may start.
        descriptor_ = ::open(written.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) {
            // errno is captured while the exception is built, before the destructor of `written`
            // removes the file and could overwrite it.
            throw std::system_error(errno, std::generic_category(), "cannot open the stand-in model");
        }
        // Descriptor 7, for example, gives /proc/self/fd/7. The path means this file only inside
        // this process, and only while the descriptor stays open.
        return "/proc/self/fd/" + std::to_string(descriptor_);
    }
    bool isUsed() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

// The model is installed, downloaded now, or stood in for; the file a stand-in is read from.
std::optional<std::filesystem::path> ensureModel(AudioModelManager& manager, const std::string& id,
                                                 const CaptionJob& job, StandInModel& standIn, const Reporter& say) {
    if (isInstalled(manager, id)) {
        say("Speech model " + id + " is installed.");
        return std::nullopt;
    }
    if (job.downloadMissingModel) {
        say("Downloading speech model " + id + "...");
        bool finished = false;
        FractionSteps steps;
        // Declared after `steps`, so the subscription is destroyed before the counter its callback
        // refers to.
        const auto subscription = manager.downloadProgress.subscribe([&](double fraction) {
            // Step 0 is dropped, so the first line after the announcement is "Download 10%" or
            // higher.
            if (const auto percent = steps.next(fraction); percent && *percent > 0) {
                say("Download " + std::to_string(*percent) + "%");
            }
        });
        manager.downloadModel(id, [&finished] { finished = true; });
        // The wait also succeeds on a stop request, with `finished` still false. Testing
        // `finished` again sends both a timeout and a stop to the cancel.
        if (!runMainQueueUntil([&] { return finished || TerminationRequest::signalNumber(); }, kDownloadTimeout) ||
            !finished) {
            manager.cancelDownload();
            // The completion callback writes to `finished` by reference and may still be due after
            // the cancel, so it gets time to run while the variable is in scope.
            runMainQueueUntil([&] { return finished; }, kWindDownTimeout);
        }
        throwIfStopRequested();
        // `finished` says that the download ended, not that it succeeded. Whether the model is now
        // installed decides.
        if (isInstalled(manager, id)) {
            say("Downloaded speech model " + id + ".");
            return std::nullopt;
        }
        say("Could not download speech model " + id + "; the line above says why.");
    }
    // The stand-in is a whisper.cpp model; other engines have none.
    if (!job.standInWhenUnavailable || AudioModelManager::engine(id) != AudioModelManager::Engine::whisperCpp) {
        throw CaptionHostError(Kind::modelUnavailable, "Speech model " + id + " is not installed.");
    }
    std::filesystem::path file;
    try {
        file = standIn.write();
    } catch (const std::exception& error) {
        throw CaptionHostError(Kind::modelUnavailable,
                               "Speech model " + id + " could not be stood in for: " + error.what() + ".");
    }
    say("Using a generated stand-in for " + id +
        " with random weights: every step runs for real, but the words it hears are random.");
    return file;
}

// Turns the job's choice into clip indices. With no choice, a project of 3 clips gives 0, 1 and 2.
std::set<std::int64_t> chosenClips(const CaptionJob& job, std::size_t clipCount) {
    std::set<std::int64_t> indices;
    if (!job.clips) {
        for (std::size_t i = 0; i < clipCount; ++i) {
            indices.insert(static_cast<std::int64_t>(i));
        }
        return indices;
    }
    for (const auto index : *job.clips) {
        // With 3 clips, 0 to 2 pass while -1 and 3 are refused. The sign is tested before the cast
        // to an unsigned type, and one bad index refuses the whole selection instead of being
        // skipped.
        if (index < 0 || static_cast<std::size_t>(index) >= clipCount) {
            throw CaptionHostError(Kind::badSelection, "The project has no clip " + std::to_string(index) + " (it has " +
                                                           std::to_string(clipCount) + ", counted from 0).");
        }
    }
    return *job.clips;
}

// The comparison is exact, so a code in another letter case is not accepted.
bool isCatalogueLanguage(const std::string& code) {
    const auto& languages = AudioLanguagePickerModel::languages();
    return std::any_of(languages.begin(), languages.end(),
                       [&code](const AudioLanguagePickerModel::Language& language) { return language.code == code; });
}

std::string catalogueLanguageCodes() {
    // The set sorts the codes and keeps one of each, should several catalogue entries share a
    // code.
    std::set<std::string> codes;
    for (const auto& language : AudioLanguagePickerModel::languages()) {
        codes.insert(language.code);
    }
    std::string list;
    for (const auto& code : codes) {
        list += (list.empty() ? "" : ", ") + code;
    }
    return list;
}

std::string timeRange(double start, double end) {
    std::ostringstream text;
    text.precision(3);
    text << start << "-" << end << " s";
    return text.str();
}

}  // namespace

bool refuseOverlappingCaptions(const AudioModel& model, const std::set<std::int64_t>& chosen,
                               const std::vector<CaptionExportKind>& exports) {
    // The overlap search hands its filter a clip, not an index, so the chosen indices are first
    // turned into clip keys that can be looked up. An index outside the model's clips is passed
    // over here; chosenClips is what refuses it in a job.
    std::unordered_set<TranscriptionStore::ClipKey, TranscriptionStore::ClipKeyHash> keys;
    const auto& clips = model.audioClips.get();
    for (const auto index : chosen) {
        if (index >= 0 && std::size_t(index) < clips.size()) {
            keys.insert(TranscriptionStore::ClipKey::of(clips[std::size_t(index)]));
        }
    }
    // Limits the search to the chosen clips, so an overlap with a clip that is not being captioned
    // does not block an export.
    const auto regions = CaptionExport::captionOverlapRegions(model, [&keys](const FCPXMLParser::AudioClip& clip) {
        return keys.contains(TranscriptionStore::ClipKey::of(clip));
    });
    if (regions.empty()) {
        return false;
    }
    // Collects the requested exports that cannot hold overlaps. Titles alone leave the list empty
    // and the function returns true; srt with titles lists the SRT file and throws, so the titles
    // are not written either.
    std::vector<std::string> refused;
    for (const auto kind : exports) {
        if (kind == CaptionExportKind::srt) {
            refused.push_back("an SRT file");
        } else if (kind == CaptionExportKind::captionsFCPXML) {
            refused.push_back("native captions");
        }
    }
    if (refused.empty()) {
        return true;
    }
    std::string where;
    for (const auto& region : regions) {
        where += (where.empty() ? "" : ", ") + timeRange(region.start, region.end);
    }
    // front() and back() are enough to name the refused kinds, since there are two of them and the
    // argument parser keeps each kind once.
    throw CaptionHostError(Kind::overlappingCaptions,
                           "Captions of different clips overlap at " + where + ", which " +
                               (refused.size() == 1 ? refused.front() : refused.front() + " and " + refused.back()) +
                               " cannot hold. Export titles only (--export titles), which go on one lane per clip, "
                               "or choose clips that do not overlap (--clips).");
}

// The defaults named here repeat those of CaptionJob, and the exit statuses repeat
// CaptionExitStatus, so a change to either needs the same change in this text.
std::string captionHostUsage() {
    return "usage: quen-captions --project FILE.fcpxml --out FOLDER [options]\n"
           "Drops the project on the caption tool, transcribes its dialogue clips and exports the captions.\n"
           "The project may be an FCPXML file, an .fcpxmld bundle, or a library or event export.\n"
           "  --state FOLDER      keep the tool's settings, transcripts and speech models there\n"
           "  --project-name NAME the project to caption, when the export holds several\n"
           "  --clips 0,2         the clips to transcribe, counted from 0 (default: all)\n"
           "  --model ID          the speech model (default: the smallest of this machine's catalogue)\n"
           "  --language CODE     the spoken language, such as en (default: the stored choice)\n"
           "  --export LIST       srt, captions, titles, comma-separated (default: all three;\n"
           "                      where clips overlap, only titles can hold their captions)\n"
           "  --no-download       never download a missing speech model\n"
           "  --no-stand-in       fail instead of using a random-weight stand-in model\n"
           "Exit status: 0 done; 1 failed, nothing exported; 2 bad arguments or a project to choose;\n"
           "3 exported, but some clips could not be read; 4 no speech heard, nothing exported.\n";
}

// Reads the arguments once from left to right. The first element is already taken as an option, so
// the program's own name must not be passed in. A repeated option replaces its earlier value.
CaptionHostArguments captionHostArgumentsFrom(const std::vector<std::string>& arguments) {
    CaptionHostArguments parsed;
    const auto bad = [](const std::string& message) { return CaptionHostError(Kind::badArguments, message); };
    const auto split = [](const std::string& list) {
        std::vector<std::string> items;
        std::stringstream stream(list);
        // "0,2" gives two items and "0,,2" keeps an empty one in the middle, which the loops below
        // refuse. A trailing comma adds no item, and an empty string gives none at all, which is
        // why the callers test for an empty list separately.
        for (std::string item; std::getline(stream, item, ',');) {
            items.push_back(item);
        }
        return items;
    };
    bool hasProject = false;
    bool hasOutput = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& name = arguments[i];
        // Takes the next argument and moves i onto it, so the loop's own increment lands on the
        // following option. Each branch may call it only once. The value is taken as it stands,
        // even when it looks like another option.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                throw bad(name + " needs a value.");
            }
            return arguments[++i];
        };
        if (name == "--project") {
            parsed.job.project = value();
            hasProject = true;
        } else if (name == "--out") {
            parsed.job.outputFolder = value();
            hasOutput = true;
        } else if (name == "--state") {
            parsed.stateFolder = value();
        } else if (name == "--project-name") {
            parsed.job.projectName = value();
        } else if (name == "--model") {
            parsed.job.modelID = value();
        } else if (name == "--language") {
            parsed.job.language = value();
            // Checked while parsing, so an unknown code ends the run before a project is opened.
            if (!isCatalogueLanguage(*parsed.job.language)) {
                throw bad("--language takes a language code of the catalogue; not \"" + *parsed.job.language +
                          "\". The codes: " + catalogueLanguageCodes() + ".");
            }
        } else if (name == "--no-download") {
            parsed.job.downloadMissingModel = false;
        } else if (name == "--no-stand-in") {
            parsed.job.standInWhenUnavailable = false;
        } else if (name == "--clips") {
            // A set, so "2,0,2" becomes 0 and 2. Whether the project has such clips is not known
            // yet; chosenClips checks that once it is loaded.
            std::set<std::int64_t> clips;
            const auto items = split(value());
            if (items.empty()) {
                throw bad("--clips takes clip numbers counted from 0, such as 0,2; not an empty list.");
            }
            for (const auto& item : items) {
                // stoll reports how many characters it read: "3x" gives 3 with `used` at 1 against
                // a length of 2, and is refused. Text that is no number, or a number too large,
                // throws and leaves `used` at 0, which is refused in the same way.
                std::size_t used = 0;
                long long index = -1;
                try {
                    index = std::stoll(item, &used);
                } catch (const std::exception&) {
                    used = 0;
                }
                if (item.empty() || used != item.size() || index < 0) {
                    throw bad("--clips takes clip numbers counted from 0, such as 0,2; not \"" + item + "\".");
                }
                clips.insert(index);
            }
            parsed.job.clips = clips;
        } else if (name == "--export") {
            // The list replaces the default of all three kinds, and its order is the order of
            // writing: "titles,srt" writes the titles first.
            parsed.job.exports.clear();
            const auto items = split(value());
            if (items.empty()) {
                throw bad("--export takes srt, captions and titles; not an empty list.");
            }
            for (const auto& item : items) {
                CaptionExportKind kind;
                if (item == "srt") {
                    kind = CaptionExportKind::srt;
                } else if (item == "captions") {
                    kind = CaptionExportKind::captionsFCPXML;
                } else if (item == "titles") {
                    kind = CaptionExportKind::titlesFCPXML;
                } else {
                    throw bad("--export takes srt, captions and titles; not \"" + item + "\".");
                }
                // A kind named twice is one export: it writes one file.
                if (std::find(parsed.job.exports.begin(), parsed.job.exports.end(), kind) == parsed.job.exports.end()) {
                    parsed.job.exports.push_back(kind);
                }
            }
        } else {
            throw bad("Unknown argument " + name + ".");
        }
    }
    // The flags record that an option was given at all, which the paths alone would not show.
    if (!hasProject || !hasOutput) {
        throw bad("--project and --out are required.");
    }
    return parsed;
}

void useStateFolder(const std::filesystem::path& folder) {
    // XDG base directories have to be absolute, and a relative folder would also shift with the
    // working directory. The final 1 in the calls below lets the chosen folder override values
    // inherited from the environment.
    const auto absolute = std::filesystem::absolute(folder);
    ::setenv("XDG_DATA_HOME", (absolute / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (absolute / "config").c_str(), 1);
}

// The result is filled in as the steps complete but reaches the caller only on a normal return,
// possibly with entries in failedClips. When a step throws, what was collected so far is dropped
// and the error alone tells the outcome.
CaptionJobResult runCaptionJob(const CaptionJob& job, std::ostream& progress) {
    const Reporter say(progress);
    CaptionJobResult result;
    // What earlier runs left behind when they were killed; files another running instance still
    // holds, and files newer than this run, stay.
    try {
        TempJanitor::sweepNow(temporaryDirectory(), std::filesystem::file_time_type::clock::now());
    } catch (const MediaError&) {
        // No private temporary folder: preparing the audio says so below.
    }
    const auto document = readProject(job);

    auto model = AudioModel::create(AudioModel::Environment::standard());
    ProjectImport::loadProject(*model, document, PallixSource::pendingRepublishClips);
    result.projectName = model->projectName();
    // A copy taken once after the load. The job's indices, the selection and the clipIndex of a
    // failure below all count in this order.
    const auto clips = model->audioClips.get();
    result.clipCount = clips.size();
    say("Dropped project \"" + result.projectName + "\": " + std::to_string(clips.size()) + " dialogue clip(s)");
    for (std::size_t i = 0; i < clips.size(); ++i) {
        say("  clip " + std::to_string(i) + ": " + clips[i].name + " at " + timeRange(clips[i].start, clips[i].end));
    }
    if (clips.empty()) {
        // The state is saved before this error leaves, as it is on the missing-media and
        // nothing-heard exits and after a completed export.
        model->saveState();
        throw CaptionHostError(Kind::noDialogue,
                               model->deepNestingLeftOut.get()
                                   ? "No clips left in " + job.project.string() +
                                         ": its compound clips nest too deeply to be read, and were left out."
                                   : "No dialogue found in " + job.project.string() + ".");
    }
    // Clips whose media is missing are left out of the transcription, and said so once.
    std::set<std::int64_t> chosen;
    std::vector<std::string> missing;
    // chosenClips has checked the range, so the indices can be used directly. If clips 0, 1 and 2
    // are asked for and the media of 1 is gone, 0 and 2 stay chosen and 1 is recorded in
    // failedClips without ending the job.
    for (const auto index : chosenClips(job, clips.size())) {
        if (mediaIsThere(clips[std::size_t(index)])) {
            chosen.insert(index);
        } else {
            missing.push_back(clips[std::size_t(index)].name);
        }
    }
    if (!missing.empty()) {
        say("  left out, their media missing: " + quoted(missing));
        for (const auto& name : missing) {
            result.failedClips.push_back(name + ": its media is missing");
        }
    }
    if (chosen.empty()) {
        model->saveState();
        throw CaptionHostError(Kind::transcriptionFailed, "The media of every chosen clip is missing.");
    }
    // process() is handed the model and no list of clips, so the selection has to be on the model
    // before the run starts.
    model->selectedClips = chosen;
    // Which exports can hold the captions depends only on the project: refused before any work.
    const bool overlapping = refuseOverlappingCaptions(*model, chosen, job.exports);

    // The run's model and language are for this run: the stored choices stay the window's.
    AudioSetupSettings runSettings(AudioSetupSettings::Persistence::thisProcessOnly);
    auto manager = AudioModelManager::create(AudioModelManager::currentProcessorFamily(), runSettings);
    // Work already waiting on the main queue runs here, ahead of the model and language choices
    // made below.
    drainMainQueue();
    const std::string modelID = job.modelID.value_or(defaultModelID());
    // An ID the catalogue does not know has no engine. Refusing it here keeps ensureModel from
    // trying to download it or compare its engine.
    if (!AudioModelManager::engine(modelID)) {
        throw CaptionHostError(Kind::modelUnavailable, "There is no speech model " + modelID + " on this machine.");
    }
    StandInModel standIn;
    const auto standInFile = ensureModel(*manager, modelID, job, standIn, say);
    result.usedStandInModel = standIn.isUsed();
    manager->selectedModel = modelID;
    if (job.language) {
        manager->selectedLanguage = job.language;
    }

    auto coordinator = AudioProcessingCoordinator::create();
    if (standInFile) {
        // The run keeps the requested model's ID; only the file it is loaded from differs.
        coordinator->transcriber()->useModelFile(modelID, *standInFile);
    }
    FractionSteps steps;
    std::string shownLabel;
    // The coordinator sets its label with every report; each phase is printed once.
    const auto labels = coordinator->statusLabel.subscribe([&](const std::string& label) {
        if (!label.empty() && label != shownLabel) {
            shownLabel = label;
            say(label + "...");
            // Progress starts again with each phase. Without the reset, a phase that follows one
            // which reached 100% would print no steps.
            steps.reset();
        }
    });
    const auto bars = coordinator->progress.subscribe([&](const std::optional<double>& fraction) {
        // The test is for a value being present, not for its size, so 0% is printed here, unlike
        // in the download. An empty fraction prints nothing.
        if (const auto percent = fraction ? steps.next(*fraction) : std::nullopt) {
            say("  " + std::to_string(*percent) + "%");
        }
    });
    // The last check before the coordinator starts, while there is no run to cancel or wind down.
    throwIfStopRequested();
    say("Transcribing " + std::to_string(model->selectedClips.get().size()) + " clip(s) with " + modelID + "...");
    // Set before process() is called, so the wait below cannot find the flag still false and take
    // a run that has not begun for one that has ended.
    coordinator->isProcessing = true;
    // "Process Selected": a batch run replaces the transcripts of the clips it transcribes, never
    // those of other clips or projects, which the window may have corrected by hand.
    coordinator->process(model, manager, false);
    // True means that the run finished or that a stop was requested; only a timeout gives false.
    // That is why isProcessing is tested again before the cancel.
    const bool ended = runMainQueueUntil(
        [&] { return !coordinator->isProcessing.get() || TerminationRequest::signalNumber(); }, kTranscriptionTimeout);
    if (!ended || coordinator->isProcessing.get()) {
        coordinator->cancel();
    }
    // However the run ended, its segment files go before the job does.
    runMainQueueUntil([&] { return !coordinator->hasUnfinishedRuns(); }, kWindDownTimeout);
    throwIfStopRequested();
    // A stop has already thrown by now, so `ended` being false means the timeout. A run that ended
    // by itself without bringing the model to the edit stage did not complete either.
    if (!ended || model->stage.get() != AudioModel::Stage::edit) {
        throw CaptionHostError(Kind::transcriptionFailed, "Transcription did not finish; the lines above say why.");
    }
    // Counts what the store now holds for the chosen clips; a clip without a transcript adds 0, so
    // 12 words, none and 30 words make 42.
    for (const auto index : chosen) {
        result.transcribedWords +=
            TranscriptionStore::shared().words(clips[std::size_t(index)]).value_or(std::vector<StoredWord>{}).size();
    }
    // clipIndex counts in the project's full clip list, not in the chosen subset. These failures
    // join the missing-media entries and do not stop the export of the other clips.
    for (const auto& failure : coordinator->clipFailures.get()) {
        const auto& name = clips[std::size_t(failure.clipIndex)].name;
        say("  could not read " + name + ": " + failure.message);
        result.failedClips.push_back(name + ": " + failure.message);
    }
    say("Transcribed " + std::to_string(result.transcribedWords) + " word(s).");
    // Tested before the output folder is created, so a run without words leaves no empty folder
    // behind.
    if (result.transcribedWords == 0) {
        model->saveState();
        throw CaptionHostError(Kind::nothingHeard, "No speech was heard in the chosen clips; nothing was exported.");
    }
    if (overlapping) {
        say("Clips overlap: their titles go on one lane per clip.");
    }

    std::filesystem::create_directories(job.outputFolder);
    // Built once after transcription, so that each export works from the same rows and language.
    const auto rows = buildTranscriptRows(clips, model->projectFormat.get(), model->projectName());
    const auto language = manager->selectedLanguage.get();
    FolderExportDestination destination(job.outputFolder);
    // The exporter reads the caption type from the model, so the type is switched for the one call
    // and then put back. The saveState() at the end then meets the earlier choice, not the type of
    // the last export.
    const auto exportDocument = [&](CaptionImportType type, const std::string& name) {
        const auto chosen = model->captionImportType.get();
        model->captionImportType = type;
        const auto document =
            CaptionExport::exportFCPXML(*model, rows, language, TemplatePublishedParamsStore::shared(), destination);
        model->captionImportType = chosen;
        // The host would import the document; here it is kept beside the other exports, as the
        // user's document, and the temporary one goes.
        const auto text = readFileContents(document);
        // The temporary document goes before the read is checked, so it is removed even when its
        // contents could not be read back.
        std::error_code ignored;
        std::filesystem::remove(document, ignored);
        if (!text) {
            throw CaptionExportError(CaptionExportError::Kind::writeFailed,
                                     "The captions document " + document.string() + " could not be read back.");
        }
        // The names are fixed, so a later run into the same folder replaces the earlier document.
        // The atomic write means that a reader finds either the old contents or the complete new
        // ones.
        const auto kept = job.outputFolder / name;
        writeFileAtomically(kept, *text, FileAccess::document);
        return kept;
    };
    try {
        for (const auto kind : job.exports) {
            switch (kind) {
                case CaptionExportKind::srt:
                    result.outputs.push_back(*CaptionExport::exportSRT(*model, rows, language, destination));
                    break;
                case CaptionExportKind::captionsFCPXML:
                    result.outputs.push_back(exportDocument(CaptionImportType::caption, "captions.fcpxml"));
                    break;
                case CaptionExportKind::titlesFCPXML:
                    result.outputs.push_back(exportDocument(CaptionImportType::title, "titles.fcpxml"));
                    break;
            }
            say("Wrote " + result.outputs.back().string());
        }
    } catch (const CaptionExportError& error) {
        // An export error already carries a message for the user and passes through unchanged,
        // while a file system error is reworded to name the output folder and the system's reason.
        throw CaptionHostError(Kind::exportFailed, error.what());
    } catch (const std::filesystem::filesystem_error& error) {
        throw CaptionHostError(Kind::exportFailed, "Cannot write into " + job.outputFolder.string() + ": " +
                                                       error.code().message() + ".");
    }
    model->saveState();
    return result;
}

}  // namespace vantrel
