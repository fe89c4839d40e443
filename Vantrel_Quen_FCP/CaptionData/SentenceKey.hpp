#pragma once

namespace vantrel {

// Where the transcript store files a sentence's edit and manual caption breaks inside its clip: the
// sentence's start in source seconds (single precision, as words are stored) and, for a sentence
// whose start formats like an earlier sentence's of the same clip ("%.3f"), its place among those
// sentences. Two cues that start together, or two sentences a fraction of a millisecond apart, so
// keep apart. The first sentence of a start has occurrence 0 and the key older stores used.
struct SentenceKey {
    float start = 0;
    int occurrence = 0;

    SentenceKey() = default;
    // A bare start names the first sentence with that start, which is how most callers know it.
    SentenceKey(float sentenceStart, int sentenceOccurrence = 0)  // NOLINT(google-explicit-constructor)
        : start(sentenceStart), occurrence(sentenceOccurrence) {}

    bool operator==(const SentenceKey&) const = default;
};

}  // namespace vantrel
