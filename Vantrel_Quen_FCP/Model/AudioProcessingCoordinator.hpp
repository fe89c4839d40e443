#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

namespace vantrel {

// Runs one transcription of the selected clips and publishes its state to the processing overlay:
// plans the segments, prepares the segment files and recognises them off the main thread, stores
// the words per clip and switches the tool to its edit stage.
//
// Lives on the main thread; its run continues in the background and comes back through the main
// queue. A run holds the coordinator weakly, so releasing the coordinator ends a run without
// touching the tool model. The stored transcripts change only when a run ends well: a cancelled or
// failed run leaves them as they were, even for "Process". A run's segment files are removed when
// it ends, however it ends.
class AudioProcessingCoordinator : public std::enable_shared_from_this<AudioProcessingCoordinator> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static std::shared_ptr<AudioProcessingCoordinator> create(
        TranscriptionStore& store = TranscriptionStore::shared(), Clock clock = std::chrono::steady_clock::now);
    ~AudioProcessingCoordinator();

    Observable<bool> isProcessing{false};
    Observable<std::string> statusLabel;
    Observable<std::optional<double>> progress;
    Observable<std::optional<std::string>> estimatedTimeRemaining;
    // Why the last run failed, in the user's words ("Could not load the speech model ..."); nothing
    // while a run goes on, after one that ended well and after a cancelled one.
    Observable<std::optional<std::string>> failure;
    // The clips of the last run that ended well whose media could not be read, each with why;
    // their words were not stored. Empty while a run goes on.
    struct ClipFailure {
        std::int64_t clipIndex = 0;
        std::string message;
        bool operator==(const ClipFailure&) const = default;
    };
    Observable<std::vector<ClipFailure>> clipFailures;

    // Starts a run of the model's selected clips with the manager's model, language, translation
    // and terms. The caller sets isProcessing first. "Process" (replaceAll) replaces the transcripts of
    // every clip of the project once the run ends well (other projects keep theirs); "Process
    // Selected" keeps the clips not processed.
    void process(const std::shared_ptr<AudioModel>& model, const std::shared_ptr<AudioModelManager>& manager,
                 bool replaceAll);
    // Stops the run and returns to idle at once; the run's work winds down in the background.
    void cancel();
    // True while a run, the current one or one cancelled, still works or holds segment files. A
    // program that ends after cancel() waits for this to turn false, so nothing of the run stays.
    bool hasUnfinishedRuns() const;
    // Applies one transcriber report; any thread (the change happens on the main queue).
    void handleProgress(const AudioTranscriber::Progress& report);
    // Remaining-time text for the overall fraction, measured from the first measurable report.
    std::optional<std::string> etaText(double progress) const;

    const std::shared_ptr<AudioTranscriber>& transcriber() const { return transcriber_; }

private:
    struct Run;

    AudioProcessingCoordinator(TranscriptionStore& store, Clock clock);
    void applyProgress(const AudioTranscriber::Progress& report);
    void finish(const std::shared_ptr<Run>& run, std::vector<AudioTranscriber::ClipResult> results,
                std::exception_ptr error);

    TranscriptionStore& store_;
    Clock clock_;
    std::shared_ptr<AudioTranscriber> transcriber_ = std::make_shared<AudioTranscriber>();
    std::shared_ptr<Run> processingTask_;
    // Runs not yet ended; shared with the runs, which may end on any thread after the coordinator.
    std::shared_ptr<std::atomic<int>> liveRuns_ = std::make_shared<std::atomic<int>>(0);
    std::optional<std::chrono::steady_clock::time_point> transcriptionStartTime_;
};

}  // namespace vantrel
