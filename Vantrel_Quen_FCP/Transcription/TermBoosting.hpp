#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Speech/ParakeetEngine.hpp"

namespace vantrel {

// Raises the logits of the custom terms' tokens at every decoding step of the Whisper recogniser.
// Immutable once made, so the recogniser may call it on any of its threads.
class TermBoostFilter {
public:
    // One index path per boosted token: batch 0, position 0, the token's vocabulary index. A token
    // listed twice is raised twice.
    using IndexPath = std::array<int, 3>;

    TermBoostFilter(const std::vector<int>& tokenIDs, float boost);

    const std::vector<IndexPath>& tokenIndexes() const { return tokenIndexes_; }
    float boost() const { return boost_; }

    // The hook: adds the boost to each listed logit of one decoding step (one batch, one position,
    // `logits` indexed by vocabulary) and leaves the rest alone. Ids outside the array are skipped.
    void filterLogits(std::span<float> logits) const;

private:
    std::vector<IndexPath> tokenIndexes_;
    float boost_;
};

// One custom term of the Parakeet path's vocabulary.
struct ParakeetVocabularyTerm {
    std::string text;
    float weight = 10.0f;
    std::optional<std::vector<std::string>> aliases;
    std::optional<std::vector<int>> decoderTokenIDs;
    std::vector<int> ctcTokenIDs;
    std::string lowercasedText;
};

struct ParakeetVocabulary {
    std::vector<ParakeetVocabularyTerm> terms;
    double alpha = 0.5;
    double minimumCtcScore = -12.0;
    double minimumSimilarity = 0.52;
    double minimumCombinedConfidence = 0.54;
    int minimumTermLength = 3;
};

// The term spotter. whisper.cpp runs no CTC model, so the spotter reads the acoustic evidence the
// transducer itself gives: each token's log-probability over the stretch of frames it covers.
class ParakeetTermSpotter {
public:
    static constexpr double kFrameDuration = 0.01;  // seconds per frame of the transducer's timings

    explicit ParakeetTermSpotter(int blankID) : blankID_(blankID) {}
    int blankID() const { return blankID_; }

    struct Spotting {
        std::vector<std::string> detectedTerms;    // terms whose text the transcript already holds
        std::vector<float> frameLogProbabilities;  // per frame, the log-probability of its token
        double frameDuration = kFrameDuration;
    };
    // `samples` are the segment's audio; only its length bounds the frames.
    Spotting spot(const std::vector<float>& samples, const ParakeetResult& result,
                  const ParakeetVocabulary& vocabulary) const;

private:
    int blankID_;
};

struct ParakeetReplacement {
    std::string originalWord;
    double originalScore = 0;
    std::optional<std::string> replacementWord;
    std::optional<double> replacementScore;
    bool shouldReplace = false;
    std::string reason;
};

struct ParakeetRescoringResult {
    std::string text;
    std::vector<ParakeetReplacement> replacements;
    bool wasModified = false;
};

// Proposes a term for each recognised word whose spelling lies close to it while the acoustic
// evidence for the recognised word is weak.
class ParakeetVocabularyRescorer {
public:
    ParakeetVocabularyRescorer(std::shared_ptr<const ParakeetTermSpotter> spotter,
                               std::shared_ptr<const ParakeetVocabulary> vocabulary)
        : spotter_(std::move(spotter)), vocabulary_(std::move(vocabulary)) {}

    ParakeetRescoringResult rescore(const std::string& transcript, const std::vector<ParakeetTokenTiming>& tokens,
                                    const std::vector<float>& frameLogProbabilities, double frameDuration,
                                    double cbw, double margin, double minimumSimilarity) const;

private:
    std::shared_ptr<const ParakeetTermSpotter> spotter_;
    std::shared_ptr<const ParakeetVocabulary> vocabulary_;
};

// 1 − edit distance ÷ longer length, over code points; 1 for two empty texts.
double textSimilarity(const std::string& a, const std::string& b);

}  // namespace vantrel
