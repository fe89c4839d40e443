/*
 * Covers the stages that steer recognition towards listed terms: raising logits while decoding,
 * proposing replacements for doubtful words afterwards, and putting accepted replacements into the
 * timed words. The parts are tested separately on small hand-made inputs, so the replacements
 * applied here are not those the rescorer proposes.
 */
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"
#include "Vantrel_Quen_FCP/Transcription/TermBoosting.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(TermBoosting, FilterRaisesListedLogitsOncePerOccurrence) {
    // Token 3 is listed twice and so gains 2 * 5 in a pass, and 99 lies beyond the ten logits and
    // must be skipped. After two passes token 3 stands at 1 + 2 * 10 = 21 and token 7 at 1 + 2 * 5
    // = 11.
    const TermBoostFilter filter({3, 7, 3, 99}, 5.0f);
    ASSERT_EQ(filter.tokenIndexes().size(), 4u);
    // The paths keep the order of the list, with its duplicate and its out-of-range token; the
    // token is the last part.
    EXPECT_EQ(filter.tokenIndexes()[1], (TermBoostFilter::IndexPath{0, 0, 7}));
    std::vector<float> logits(10, 1.0f);
    filter.filterLogits(logits);
    filter.filterLogits(logits);  // every decoding step, whatever came before
    EXPECT_FLOAT_EQ(logits[3], 21.0f);
    EXPECT_FLOAT_EQ(logits[7], 11.0f);
    EXPECT_FLOAT_EQ(logits[0], 1.0f);
}

TEST(TermBoosting, MatchKeysAndReplacements) {
    EXPECT_EQ(AudioTranscriber::matchKey("Vantrel,"), "vantrel");
    // Punctuation goes from inside the word as well as from its end, and lower case reaches beyond
    // ASCII.
    EXPECT_EQ(AudioTranscriber::matchKey("Ärger-2!"), "ärger2");

    const auto replacement = [](std::string from, std::optional<std::string> to, bool should) {
        ParakeetReplacement r;
        r.originalWord = std::move(from);
        r.replacementWord = std::move(to);
        r.shouldReplace = should;
        return r;
    };
    // The first three words differ in case and punctuation but share the key "ventral".
    const std::vector<ParakeetWord> words = {
        {"Ventral,", 0, 1}, {"ventral", 1, 2}, {"VENTRAL", 2, 3}, {"quin", 3, 4}, {"other", 4, 5}};
    // The two "ventral" candidates also share that key, and each is used up by one word, which
    // leaves none for the third. The candidate for "quin" is not accepted, and the one for "other"
    // has no text to put in.
    const auto replaced = AudioTranscriber::applyReplacements(
        {replacement("ventral", "Vantrel", true), replacement("Ventral", "Vantrel", true),
         replacement("quin", "Quen", false), replacement("other", std::nullopt, true)},
        words);
    ASSERT_EQ(replaced.size(), words.size());
    // The first two words of the same key change in order (the comma goes with the replaced text);
    // a third keeps its text, as do words without an accepted candidate.
    EXPECT_EQ(replaced[0].text, "Vantrel");
    EXPECT_EQ(replaced[1].text, "Vantrel");
    EXPECT_EQ(replaced[2].text, "VENTRAL");
    EXPECT_EQ(replaced[3].text, "quin");
    EXPECT_EQ(replaced[4].text, "other");
    // A replacement changes the text and leaves the word's time alone.
    EXPECT_EQ(replaced[0].start, 0);
    EXPECT_EQ(AudioTranscriber::applyReplacements({}, words), words);
}

TEST(TermBoosting, RescorerProposesCloseTermsForWeakWords) {
    auto vocabulary = std::make_shared<ParakeetVocabulary>();
    vocabulary->terms.push_back({"Vantrel", 10.0f, std::nullopt, std::nullopt, {1, 2}, "vantrel"});
    vocabulary->terms.push_back({"Qu", 10.0f, std::nullopt, std::nullopt, {3}, "qu"});
    auto spotter = std::make_shared<const ParakeetTermSpotter>(2);
    const ParakeetVocabularyRescorer rescorer(spotter, vocabulary);

    // Each token opens with a space and so forms a word of its own. The last number is the
    // confidence: 0.2 leaves "ventrel" open to replacement, 0.99 protects "vantrl".
    const std::vector<ParakeetTokenTiming> tokens = {
        {" ventrel", 0.0, 0.4, 0.2f}, {" apple", 0.5, 0.9, 0.2f}, {" qi", 1.0, 1.2, 0.1f}, {" vantrl", 1.5, 1.9, 0.99f}};
    ParakeetResult recognised{"ventrel apple qi vantrl", tokens};
    const auto spotting = spotter->spot(std::vector<float>(32000), recognised, *vocabulary);
    // 32000 samples give 200 frames, or 160 samples to a frame.
    ASSERT_EQ(spotting.frameLogProbabilities.size(), 200u);
    const auto result = rescorer.rescore(recognised.text, tokens, spotting.frameLogProbabilities,
                                         spotting.frameDuration, 3.0, 0.0, 0.5);
    ASSERT_FALSE(result.replacements.empty());
    EXPECT_EQ(result.replacements[0].originalWord, "ventrel");
    EXPECT_EQ(result.replacements[0].replacementWord, "Vantrel");
    EXPECT_TRUE(result.replacements[0].shouldReplace);
    for (const auto& r : result.replacements) {
        EXPECT_NE(r.originalWord, "apple");  // not similar enough
        EXPECT_NE(r.replacementWord, "Qu");  // shorter than the minimum term length
        // The rescorer may list this word or leave it out; if it is listed, it must not be marked
        // for replacement.
        if (r.originalWord == "vantrl") {
            EXPECT_FALSE(r.shouldReplace);  // confident recognition stays
        }
    }
    EXPECT_DOUBLE_EQ(textSimilarity("abc", "abc"), 1.0);
    // One letter of four differs: 1 - 1/4 = 0.75.
    EXPECT_DOUBLE_EQ(textSimilarity("abcd", "abce"), 0.75);
}

}  // namespace
}  // namespace vantrel
