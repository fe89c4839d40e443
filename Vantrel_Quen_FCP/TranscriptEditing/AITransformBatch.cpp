/*
 * Sends each sentence of the chosen clips through a text transform on its own thread and gathers
 * the results for a later write to the store. The constructor builds the items, run() fills a
 * queue of positions and starts the first requests, and each receive() stores one answer and
 * starts the next request. Items, queue and counters are touched on the main thread only; a
 * request thread gets copies and hands its answer back through the main queue.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"
#include "VantrelAI/Requests/AITransform.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptRows.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

#include <exception>
#include <thread>

namespace vantrel {

namespace {

std::string joinedWordTexts(const std::vector<StoredWord>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += (i > 0 ? " " : "") + words[i].word;
    }
    return text;
}

}  // namespace

AITransformBatch::Transform AITransformBatch::standardTransform() {
    const auto context = AIRequestContext::current();
    // The context is captured by value, so all requests made through this transform share the one
    // read above.
    return [context](const std::string& instruction, const std::string& text, std::stop_token) {
        return AITransform::transform(instruction, text, std::nullopt, std::nullopt, context);
    };
}

AITransformBatch::AITransformBatch(std::string instruction, std::vector<ClipPair> clips,
                                   const TranscriptionStore& store)
    : id_(newUUIDString()), instruction_(std::move(instruction)), clips_(std::move(clips)) {
    std::vector<Item> built;
    for (const auto& pair : clips_) {
        const auto cues = store.srtCues(pair.clip);
        // Sentence words are looked up only when the clip has no cue list, so cues win over words.
        const auto words = cues ? std::nullopt : store.words(pair.clip);
        for (auto& sentence : clipSentences(cues, words, pair.clip.sourceStart)) {
            if (sentence.words.empty()) {
                continue;  // a cue of nothing but white space has nothing to rewrite
            }
            Item item;
            item.id = newUUIDString();
            item.clipIndex = pair.index;
            item.clipName = pair.clip.name;
            item.isCompound = pair.clip.isCompound;
            item.sentenceStart = sentence.key.start;
            item.sentenceOccurrence = sentence.key.occurrence;
            item.isFromSRT = sentence.isFromSRT;
            // Must come before the next line, which moves the words out of the sentence.
            item.originalText = joinedWordTexts(sentence.words);
            item.originalWords = std::move(sentence.words);
            built.push_back(std::move(item));
        }
    }
    items = std::move(built);
}

void AITransformBatch::run(Transform transform) {
    // A second call does nothing, and neither does a first call after cancel().
    if (started_ || cancelled_) {
        return;
    }
    started_ = true;
    transform_ = std::move(transform);
    for (std::size_t i = 0; i < items.get().size(); ++i) {
        pending_.push_back(i);
    }
    while (inFlight_ < kMaxConcurrentRequests && !pending_.empty()) {
        startNext();
    }
    // Without items no answer will ever arrive to end the run, so it ends here.
    if (inFlight_ == 0) {
        isRunning = false;
    }
}

void AITransformBatch::startNext() {
    const std::size_t position = pending_.front();
    pending_.pop_front();
    ++inFlight_;
    // Copied here on the main thread, because the item list may be replaced while the request
    // runs.
    const std::string text = items.get()[position].originalText;
    // The request thread holds the batch only weakly: a batch that is dropped while requests run
    // is gone, and their answers with it.
    std::thread([weak = weak_from_this(), transform = transform_, instruction = instruction_, text, position,
                 stop = stop_.get_token()] {
        Answer answer{position, std::nullopt, {}};
        // An exception that left the thread's function would end the whole process, so each
        // failure becomes an error text in the answer.
        try {
            answer.text = transform(instruction, text, stop);
        } catch (const std::exception& e) {
            answer.error = e.what();
        } catch (...) {
            answer.error = "The request failed.";
        }
        // The weak pointer is locked only on the main queue, so the request thread never touches
        // the batch itself.
        DispatchQueue::main().async([weak, answer] {
            if (const auto batch = weak.lock()) {
                batch->receive(answer);
            }
        });
    }).detach();
}

void AITransformBatch::receive(const Answer& answer) {
    // The counter can stay as it is here: cancel() has already emptied the queue and ended the
    // run.
    if (cancelled_) {
        return;
    }
    --inFlight_;
    auto updated = items.get();
    // The position still fits because the list is replaced by copies of the same length and order.
    auto& item = updated[answer.position];
    if (answer.text) {
        item.resultText = *answer.text;
        item.alignedWords = TranscriptionStore::alignWords(*answer.text, item.originalWords);
    } else {
        item.error = answer.error;
        // An item without aligned words cannot be ticked again through setInclude().
        item.include = false;
    }
    items = std::move(updated);
    if (!pending_.empty()) {
        startNext();
    }
    // With 7 items, 5 start at once and the first two answers each start another; the count then
    // falls from 5 to 0, and only the seventh answer gets past this test.
    if (inFlight_ == 0 && pending_.empty()) {
        isRunning = false;
    }
}

void AITransformBatch::cancel() {
    if (cancelled_) {
        return;
    }
    // Set first, so that answers already waiting in the main queue are dropped by receive().
    cancelled_ = true;
    pending_.clear();
    stop_.request_stop();
    if (isRunning.get()) {
        isRunning = false;
    }
}

void AITransformBatch::setInclude(std::size_t position, bool include) {
    auto updated = items.get();
    // Unticking is allowed before the answer is in, and a successful answer leaves that choice
    // alone.
    if (position >= updated.size() || (include && !updated[position].alignedWords)) {
        return;
    }
    updated[position].include = include;
    items = std::move(updated);
}

void AITransformBatch::apply(TranscriptionStore& store) const {
    for (const auto& item : items.get()) {
        // A rewrite that aligned to no words is skipped, so the sentence keeps what it had.
        if (!item.include || !item.alignedWords || item.alignedWords->empty()) {
            continue;
        }
        const ClipPair* pair = nullptr;
        for (const auto& candidate : clips_) {
            if (candidate.index == item.clipIndex) {
                pair = &candidate;
                break;
            }
        }
        if (!pair) {
            continue;
        }
        // Compares the words that would be stored, not the raw answer; when they match the
        // original, an empty optional is passed in place of an edit.
        const bool unchanged =
            trimSpacesAndTabs(joinedWordTexts(*item.alignedWords)) == trimSpacesAndTabs(item.originalText);
        store.setSentenceEdit(unchanged ? std::nullopt : item.alignedWords, pair->clip, item.sentenceKey());
    }
    NotificationCenter::defaultCenter().post({kAppliedNotification, nullptr, {}});
}

}  // namespace vantrel
