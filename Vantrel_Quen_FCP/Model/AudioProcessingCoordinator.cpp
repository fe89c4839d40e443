/*
 * Takes a snapshot of the model's clips and selection, has the audio prepared and recognised on a
 * background queue, and applies the outcome on the main queue. The path is process, the background
 * block, then finish; progress reports travel separately through handleProgress to applyProgress.
 * Both ways back hold the coordinator weakly, while a shared Run carries the inputs, the stop
 * source and the segment files between the threads. processingTask_ names the current run, and
 * finish compares against it so that a superseded run cannot alter the published state of a newer
 * one.
 */
#include "Vantrel_Quen_FCP/Model/AudioProcessingCoordinator.hpp"

#include <algorithm>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/TaskCancellation.hpp"
#include "Vantrel_Quen_FCP/Media/AudioPreparer.hpp"
#include "Vantrel_Quen_FCP/Media/ConsoleLine.hpp"
#include "Vantrel_Quen_FCP/Media/TranscriptionError.hpp"

namespace vantrel {

// One run, shared by its background work and its ending on the main queue. It owns the segment
// files it prepared: whatever way the run ends, they go with the last reference to it.
struct AudioProcessingCoordinator::Run {
    // The parameter hides the field and has been moved from, so the increment must go through
    // `this->`.
    explicit Run(std::shared_ptr<std::atomic<int>> liveRuns) : liveRuns(std::move(liveRuns)) { ++*this->liveRuns; }
    // The files go before the count drops, so a zero in hasUnfinishedRuns means that no segment
    // files are still waiting for removal.
    ~Run() {
        AudioPreparer::cleanup(prepared);
        --*liveRuns;
    }
    // A copy would clean up the same files twice and lower the count twice for one increment.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    std::shared_ptr<std::atomic<int>> liveRuns;
    std::stop_source stop;
    std::vector<AudioPreparer::SegmentFailure> failures;
    std::shared_ptr<AudioModel> model;
    // Copied at the start: the indices in the selection, the results and the failures refer to
    // this list, even if the model's list changes meanwhile.
    std::vector<FCPXMLParser::AudioClip> clips;
    std::set<std::int64_t> selection;
    // Taken before anything is stored, because finish needs to know which clips gained their first
    // transcript in this run.
    std::set<std::int64_t> alreadyTranscribed;
    bool replaceAll = false;
    std::vector<AudioPreparer::PreparedSegment> prepared;
};

// The constructor is private, so make_shared cannot reach it. Shared ownership is required, since
// process and cancel use weak_from_this and shared_from_this.
std::shared_ptr<AudioProcessingCoordinator> AudioProcessingCoordinator::create(TranscriptionStore& store,
                                                                               Clock clock) {
    return std::shared_ptr<AudioProcessingCoordinator>(new AudioProcessingCoordinator(store, std::move(clock)));
}

AudioProcessingCoordinator::AudioProcessingCoordinator(TranscriptionStore& store, Clock clock)
    : store_(store), clock_(std::move(clock)) {}

AudioProcessingCoordinator::~AudioProcessingCoordinator() {
    if (processingTask_) {
        processingTask_->stop.request_stop();
    }
}

void AudioProcessingCoordinator::process(const std::shared_ptr<AudioModel>& model,
                                         const std::shared_ptr<AudioModelManager>& manager, bool replaceAll) {
    const auto modelID = manager->selectedModel.get();
    if (!modelID) {
        return;
    }
    auto run = std::make_shared<Run>(liveRuns_);
    run->model = model;
    run->clips = model->audioClips.get();
    run->selection = model->selectedClips.get();
    run->replaceAll = replaceAll;
    const auto language = manager->selectedLanguage.get();
    const bool translate = manager->translateToEnglish.get();
    const auto terms = manager->terms.get();
    if (run->selection.empty()) {
        isProcessing = false;
        return;
    }
    // With three clips of which only the second has an entry in the store, the set becomes {1}.
    for (std::size_t i = 0; i < run->clips.size(); ++i) {
        if (store_.entries.count(TranscriptionStore::ClipKey::of(run->clips[i])) > 0) {
            run->alreadyTranscribed.insert(std::int64_t(i));
        }
    }
    statusLabel = AudioTranscriber::rawValue(AudioTranscriber::Phase::preparingAudio);
    failure = std::nullopt;
    clipFailures = std::vector<ClipFailure>{};
    progress = std::nullopt;
    estimatedTimeRemaining = std::nullopt;
    transcriptionStartTime_ = std::nullopt;
    auto segments = AudioPreparer::buildSegments(run->clips, run->selection);

    // The older run is stopped before it loses its place as the current one. finish relies on this
    // order: a run that was not stopped is still the current run.
    if (processingTask_) {
        processingTask_->stop.request_stop();
    }
    processingTask_ = run;

    std::weak_ptr<AudioProcessingCoordinator> weak = weak_from_this();
    // A shared copy, so the background work can go on using the transcriber after the coordinator
    // is gone.
    auto transcriber = transcriber_;
    // Resolved here, before leaving the calling thread. An empty result is not handled yet; the
    // background block turns it into an error that ends the run like any other.
    const auto engine = AudioModelManager::engine(*modelID, manager->processorFamily());
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([weak, run, transcriber, engine, segments = std::move(segments), modelID = *modelID, language,
                translate, terms] {
            if (weak.expired()) {
                return;
            }
            const auto token = run->stop.get_token();
            std::vector<AudioTranscriber::ClipResult> results;
            std::exception_ptr error;
            try {
                run->prepared = AudioPreparer::extractAudio(segments, token, &run->failures);
                const auto report = [weak](const AudioTranscriber::Progress& progress) {
                    if (auto self = weak.lock()) {
                        self->handleProgress(progress);
                    }
                };
                // Covers recognition only: once extraction has succeeded, the models are unloaded
                // on success and on failure alike, before the outcome is posted.
                try {
                    if (!engine) {
                        throw TranscriptionError(TranscriptionError::kAudioTranscriberDomain, 3,
                                                 "Unknown model variant: " + modelID);
                    }
                    switch (*engine) {
                    case AudioModelManager::Engine::whisperKit:
                        results = transcriber->transcribeCoreMLWhisper(run->prepared, modelID, language, translate,
                                                                       terms, report, token);
                        break;
                    case AudioModelManager::Engine::whisperCpp:
                        results = transcriber->transcribeWhisperCpp(run->prepared, modelID, language, translate,
                                                                    terms, report, token);
                        break;
                    case AudioModelManager::Engine::parakeet:
                        results = transcriber->transcribeParakeet(run->prepared, modelID, language, terms, report,
                                                                  token);
                        break;
                    }
                } catch (...) {
                    transcriber->unloadModels();
                    throw;
                }
                transcriber->unloadModels();
            } catch (...) {
                // Kept as a value because an exception cannot cross to the main queue by itself;
                // finish rethrows it there.
                error = std::current_exception();
            }
            DispatchQueue::main().async([weak, run, results = std::move(results), error]() mutable {
                if (auto self = weak.lock()) {
                    self->finish(run, std::move(results), error);
                }
            });
        });
}

void AudioProcessingCoordinator::finish(const std::shared_ptr<Run>& run,
                                        std::vector<AudioTranscriber::ClipResult> results, std::exception_ptr error) {
    // A run that was cancelled, or replaced by a newer one, may still have finished its work: it
    // ends as cancelled, so it neither stores nor switches the stage under the user's feet.
    if (!error && run->stop.stop_requested()) {
        error = std::make_exception_ptr(CancellationError());
    }
    const bool current = processingTask_ == run;
    if (error) {
        // Rethrown only to sort it by type. A cancellation is just logged: cancel() has already
        // cleared isProcessing, and after a replacement that flag belongs to the newer run.
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError&) {
            printConsoleLine("[AudioProcessing] cancelled");
        } catch (const std::exception& problem) {
            printConsoleLine(std::string("[AudioProcessing] error: ") + problem.what());
            if (current) {
                failure = std::string(problem.what());
                isProcessing = false;
            }
        } catch (...) {
            printConsoleLine("[AudioProcessing] error: unknown error");
            if (current) {
                failure = std::string("The transcription failed.");
                isProcessing = false;
            }
        }
        if (current) {
            processingTask_.reset();
        }
        return;
    }
    processingTask_.reset();

    // "Process" replaces this project's transcripts; other projects in the store keep theirs.
    if (run->replaceAll) {
        // Must come before the store call below, or it would erase the words this run just
        // produced.
        store_.clearTranscripts(run->clips, run->model->projectName());
    }
    std::vector<TranscriptionStore::ClipResult> stored;
    stored.reserve(results.size());
    for (auto& result : results) {
        TranscriptionStore::ClipResult clip{result.clipIndex, {}};
        for (auto& word : result.words) {
            clip.words.push_back({std::move(word.word), word.start, word.end});
        }
        stored.push_back(std::move(clip));
    }
    store_.store(stored, run->clips);
    // Removes the files now instead of with the last reference; clearing the list leaves the
    // destructor nothing to repeat.
    AudioPreparer::cleanup(run->prepared);
    run->prepared.clear();
    std::vector<ClipFailure> failed;
    for (const auto& segment : run->failures) {
        std::string message = "unknown error";
        try {
            std::rethrow_exception(segment.error);
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
        }
        // One segment can cover several clips: a failure with indices 2 and 5 yields two entries
        // with the same message.
        for (const auto index : segment.clipIndices) {
            failed.push_back({index, message});
        }
    }
    clipFailures = std::move(failed);

    auto& model = *run->model;
    // No value already means every clip, so only an explicit selection has to grow. With {0}
    // selected, 0 and 2 processed and 0 transcribed before, 2 is added. A clip that had words
    // before and was deselected stays deselected.
    if (auto edit = model.editSelectedClips.get()) {
        bool added = false;
        for (const auto index : run->selection) {
            if (run->alreadyTranscribed.count(index) == 0) {
                // The insertion stands first: with `added` on the left, short-circuiting would
                // skip every insertion after the first success.
                added = edit->insert(index).second || added;
            }
        }
        if (added) {
            model.editSelectedClips = std::move(edit);
        }
    }
    isProcessing = false;
    model.stage = AudioModel::Stage::edit;
}

void AudioProcessingCoordinator::cancel() {
    // Dropping the run here makes its later finish see that it is not current, so it changes no
    // published state.
    if (processingTask_) {
        processingTask_->stop.request_stop();
        processingTask_.reset();
    }
    // The stop above also interrupts a running whisper.cpp decode; the engines go once it returns.
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated).async([self = shared_from_this()] {
        self->transcriber_->unloadModels();
    });
    isProcessing = false;
}

bool AudioProcessingCoordinator::hasUnfinishedRuns() const { return liveRuns_->load() > 0; }

void AudioProcessingCoordinator::handleProgress(const AudioTranscriber::Progress& report) {
    // The report is captured by value, since the caller's object may be gone when the main queue
    // gets to it.
    DispatchQueue::main().async([weak = weak_from_this(), report] {
        if (auto self = weak.lock()) {
            self->applyProgress(report);
        }
    });
}

void AudioProcessingCoordinator::applyProgress(const AudioTranscriber::Progress& report) {
    statusLabel = AudioTranscriber::rawValue(report.phase);
    if (report.phase == AudioTranscriber::Phase::transcribing) {
        // A report without measurable progress updates the label only; the last fraction and
        // estimate stay.
        if (report.segmentProgress <= 0) {
            return;
        }
        // Two of five segments completed and half of the third give (2 + 0.5) / 5 = 0.5.
        const double value = report.totalSegments <= 0 ? 0.0
                                                       : (double(report.completedSegments) + report.segmentProgress) /
                                                             double(report.totalSegments);
        progress = value;
        // The clock starts with the first measurable report, so time spent on preparation does not
        // inflate the estimate.
        if (!transcriptionStartTime_) {
            transcriptionStartTime_ = clock_();
        }
        estimatedTimeRemaining = etaText(value);
        return;
    }
    progress = std::nullopt;
    estimatedTimeRemaining = std::nullopt;
}

// Assumes a steady pace: 30 s elapsed at 0.25 projects 120 s in total, so 90 s remain and the text
// is "About 1 min remaining". Up to 5 percent there is no estimate.
std::optional<std::string> AudioProcessingCoordinator::etaText(double fraction) const {
    if (fraction <= 0.05 || !transcriptionStartTime_) {
        return std::nullopt;
    }
    const double elapsed = std::chrono::duration<double>(clock_() - *transcriptionStartTime_).count();
    // The fraction of a second is cut off, so 4.9 s counts as 4 and reads "Almost done".
    const auto remaining = std::int64_t(elapsed / fraction - elapsed);
    if (remaining <= 4) {
        return "Almost done";
    }
    if (remaining < 60) {
        return "About " + std::to_string(remaining) + "s remaining";
    }
    if (remaining < 120) {
        return "About 1 min remaining";
    }
    // Whole minutes, rounded down: 179 s gives 2.
    return "About " + std::to_string(remaining / 60) + " min remaining";
}

}  // namespace vantrel
