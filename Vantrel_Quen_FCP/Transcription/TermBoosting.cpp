/*
 * Favours custom terms in two speech recognisers. For Whisper, TermBoostFilter adds a constant to
 * the listed logits during decoding. For Parakeet the work follows recognition:
 * ParakeetTermSpotter spreads the token probabilities over frames, and ParakeetVocabularyRescorer
 * averages the frames around each word and looks for a similarly spelled term. Both must use the
 * same frame duration, since a frame's index is its time divided by that duration.
 */
#include "Vantrel_Quen_FCP/Transcription/TermBoosting.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Text/UnicodeScalars.hpp"
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"

namespace vantrel {

TermBoostFilter::TermBoostFilter(const std::vector<int>& tokenIDs, float boost) : boost_(boost) {
    tokenIndexes_.reserve(tokenIDs.size());
    for (int id : tokenIDs) {
        tokenIndexes_.push_back({0, 0, id});
    }
}

void TermBoostFilter::filterLogits(std::span<float> logits) const {
    for (const auto& path : tokenIndexes_) {
        const int id = path[2];
        // The sign is tested before the cast, which would turn a negative id into a huge index.
        if (id >= 0 && std::size_t(id) < logits.size()) {
            const float value = logits[std::size_t(id)];
            logits[std::size_t(id)] = value + boost_;
        }
    }
}

double textSimilarity(const std::string& a, const std::string& b) {
    const std::u32string x = unicodeScalars(a);
    const std::u32string y = unicodeScalars(b);
    if (x.empty() && y.empty()) {
        return 1.0;
    }
    // One row of the edit-distance table is enough: before pass i, row[j] is the distance between
    // the first i - 1 scalars of x and the first j of y.
    std::vector<std::size_t> row(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= x.size(); ++i) {
        // Holds the previous pass's row[j - 1], which the inner loop has already overwritten by
        // the time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // The divisor is above 0, since two empty texts have returned already. "kitten" and "sitting"
    // are 3 edits apart over 7 scalars, which gives 1 - 3/7, about 0.57.
    return 1.0 - double(row[y.size()]) / double(std::max(x.size(), y.size()));
}

ParakeetTermSpotter::Spotting ParakeetTermSpotter::spot(const std::vector<float>& samples,
                                                        const ParakeetResult& result,
                                                        const ParakeetVocabulary& vocabulary) const {
    Spotting spotting;
    // Counts the samples as 16,000 per second and drops a part frame at the end: 8,000 samples are
    // 0.5 s, or 50 frames.
    const std::size_t frames = std::size_t(double(samples.size()) / 16000.0 / kFrameDuration);
    if (frames == 0 || result.tokenTimings.empty()) {
        return spotting;
    }
    // Frames no token covers count as blank: certain, log-probability 0.
    spotting.frameLogProbabilities.assign(frames, 0.0f);
    for (const auto& token : result.tokenTimings) {
        // The lower clamp turns a probability of 0 into about -13.8 instead of minus infinity,
        // which would swamp a word's mean. That is still under the default minimumCtcScore of -12.
        const float logProbability = std::log(std::clamp(token.probability, 1e-6f, 1.0f));
        const std::size_t first = std::size_t(std::max(0.0, token.start / kFrameDuration));
        // Gives a token at least one frame, even when it starts and ends at the same time. Where
        // tokens overlap, the later one in the list wins.
        const std::size_t last = std::max(first + 1, std::size_t(std::max(0.0, token.end / kFrameDuration)));
        for (std::size_t f = first; f < std::min(last, frames); ++f) {
            spotting.frameLogProbabilities[f] = logProbability;
        }
    }
    const std::string transcript = AudioTranscriber::matchKey(result.text);
    for (const auto& term : vocabulary.terms) {
        const std::string key = AudioTranscriber::matchKey(term.text);
        // A substring test, so a term also counts when its key lies inside a longer word.
        if (!key.empty() && transcript.find(key) != std::string::npos) {
            spotting.detectedTerms.push_back(term.text);
        }
    }
    return spotting;
}

ParakeetRescoringResult ParakeetVocabularyRescorer::rescore(const std::string& transcript,
                                                            const std::vector<ParakeetTokenTiming>& tokens,
                                                            const std::vector<float>& frameLogProbabilities,
                                                            double frameDuration, double cbw, double margin,
                                                            double minimumSimilarity) const {
    ParakeetRescoringResult result;
    result.text = transcript;
    const auto words = AudioTranscriber::mergeTokens(tokens);
    const double frame = frameDuration > 0 ? frameDuration : ParakeetTermSpotter::kFrameDuration;
    for (const auto& word : words) {
        // The word's acoustic score: the mean log-probability of its frames, widened by the margin.
        const auto first = std::size_t(std::max(0.0, (word.start - margin) / frame));
        // The end is exclusive and capped at the frames there are. A word from 0.5 to 0.75 s with
        // a margin of 0.25 and frames of 0.01 s takes frames 25 to 100. A word beyond the last
        // frame has none and scores 0, the same as certainty.
        const auto last = std::min(frameLogProbabilities.size(), std::size_t(std::max(0.0, (word.end + margin) / frame)) + 1);
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t f = first; f < last; ++f) {
            sum += frameLogProbabilities[f];
            ++count;
        }
        const double score = count > 0 ? sum / double(count) : 0.0;
        if (score < vocabulary_->minimumCtcScore) {
            continue;
        }
        const std::string wordKey = AudioTranscriber::matchKey(word.text);
        const ParakeetVocabularyTerm* best = nullptr;
        double bestSimilarity = 0;
        for (const auto& term : vocabulary_->terms) {
            const std::string termKey = AudioTranscriber::matchKey(term.text);
            if (int(unicodeScalars(termKey).size()) < vocabulary_->minimumTermLength || termKey == wordKey) {
                continue;
            }
            const double similarity = textSimilarity(wordKey, termKey);
            // The strict comparison keeps the earliest of equally similar terms and never picks
            // one with a similarity of 0.
            if (similarity > bestSimilarity) {
                best = &term;
                bestSimilarity = similarity;
            }
        }
        // The stricter of the caller's and the vocabulary's limits applies.
        if (!best || bestSimilarity < std::max(minimumSimilarity, vocabulary_->minimumSimilarity)) {
            continue;
        }
        // Weak evidence for the recognised word leaves room for the term; the term's weight and the
        // context bias (cbw) raise its score.
        const double confidence = std::exp(score);
        // With alpha 0.5, similarity 0.8 and score -0.5, the confidence is about 0.61 and the
        // result about 0.60, which passes the default limit of 0.54. At score 0 the same term
        // reaches only 0.40, so under the defaults a certain word is never marked for replacement.
        const double combined = vocabulary_->alpha * bestSimilarity + (1.0 - vocabulary_->alpha) * (1.0 - confidence);
        // The default weight of 10 makes the factor 1: score -0.5, cbw 3 and similarity 0.8 give
        // 1.9. This value is reported to the caller; the decision below rests on the combined
        // value.
        const double termScore = score + cbw * bestSimilarity * double(best->weight) / 10.0;
        ParakeetReplacement replacement;
        replacement.originalWord = word.text;
        replacement.originalScore = score;
        replacement.replacementWord = best->text;
        replacement.replacementScore = termScore;
        // Candidates that fall short are listed too, so a caller must test this flag and not just
        // whether the list has entries.
        replacement.shouldReplace = combined >= vocabulary_->minimumCombinedConfidence;
        replacement.reason = replacement.shouldReplace ? "term similar, evidence weak" : "below combined confidence";
        result.wasModified = result.wasModified || replacement.shouldReplace;
        result.replacements.push_back(std::move(replacement));
    }
    return result;
}

}  // namespace vantrel
