#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/CaptionData/SentenceKey.hpp"
#include "Vantrel_Quen_FCP/CaptionData/StoredWord.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

class TranscriptionStore;

// One instruction ("drop the filler words", "translate to French") applied to every sentence of the
// chosen clips: one AI request per sentence or SRT cue, at most five in flight, each answer aligned
// onto the timing of the sentence it replaces and kept for the preview, where the user ticks what
// to keep. Apply writes the kept rewrites as sentence edits (never the transcription itself) and
// posts "AITransformApplied". The AI always works on the sentence as transcribed or imported.
//
// Owned through a shared pointer by the tool model while the preview shows it. Main thread only;
// the requests run on threads of their own and their answers come back through the main queue, so
// an answer that arrives after the batch is gone or cancelled is dropped.
class AITransformBatch : public std::enable_shared_from_this<AITransformBatch> {
public:
    static constexpr const char* kAppliedNotification = "AITransformApplied";
    static constexpr std::size_t kMaxConcurrentRequests = 5;

    struct ClipPair {
        std::int64_t index = 0;  // the clip's index in the tool model's clip list
        FCPXMLParser::AudioClip clip;
    };

    struct Item {
        std::string id;
        std::int64_t clipIndex = 0;
        std::string clipName;
        bool isCompound = false;
        float sentenceStart = 0;
        int sentenceOccurrence = 0;
        bool isFromSRT = false;
        std::string originalText;  // the stored word texts joined by single blanks, untrimmed
        std::vector<StoredWord> originalWords;
        std::optional<std::string> resultText;  // set together with alignedWords
        std::optional<std::vector<StoredWord>> alignedWords;
        std::optional<std::string> error;  // the request's failure; the item is then excluded
        bool include = true;

        SentenceKey sentenceKey() const { return {sentenceStart, sentenceOccurrence}; }
    };

    // Rewrites one text by the instruction, or throws; the message of what it throws is shown. Runs
    // on a request thread; the stop token is raised when the batch is cancelled.
    using Transform =
        std::function<std::string(const std::string& instruction, const std::string& text, std::stop_token stop)>;
    // The AI client's plain-text transform with its own system prompt and the active provider's
    // default model, the provider read now (on the main thread).
    static Transform standardTransform();

    // Builds the items of the clips in the given order: a clip's SRT cues when it has a list of
    // them (cues without words give none), else its sentences; nothing stored gives nothing. Reads
    // the store, changes nothing. The batch is running from here until its last answer.
    AITransformBatch(std::string instruction, std::vector<ClipPair> clips, const TranscriptionStore& store);

    const std::string& id() const { return id_; }
    const std::string& instruction() const { return instruction_; }
    const std::vector<ClipPair>& clips() const { return clips_; }

    Observable<std::vector<Item>> items;
    Observable<bool> isRunning{true};

    // Starts the requests in item order, five at a time; each answer fills its item when it comes,
    // and isRunning turns false after the last. Call once.
    void run(Transform transform);
    // Stops the batch for good: requests not yet sent are never sent, running ones are told to
    // stop, and no answer is taken any more. The batch stops running.
    void cancel();
    bool isCancelled() const { return cancelled_; }

    // Ticks or unticks one item; only an answered item can be ticked.
    void setInclude(std::size_t position, bool include);

    // Writes every ticked item with aligned words as its sentence's edit (a rewrite that only
    // differs by surrounding blanks removes the edit instead), then posts "AITransformApplied",
    // also when nothing was written.
    void apply(TranscriptionStore& store) const;

private:
    struct Answer {
        std::size_t position = 0;
        std::optional<std::string> text;
        std::string error;
    };
    void startNext();
    void receive(const Answer& answer);

    std::string id_;
    std::string instruction_;
    std::vector<ClipPair> clips_;
    Transform transform_;
    std::deque<std::size_t> pending_;
    std::size_t inFlight_ = 0;
    bool started_ = false;
    bool cancelled_ = false;
    std::stop_source stop_;
};

}  // namespace vantrel
