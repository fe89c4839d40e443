/*
 * Checks how stored words and cues become the rows of a transcript. The sentence splitter and the
 * time label are tested alone with tables of boundary values, then the builder is run on clips and
 * a store filled by the test. Rows carry the key of their sentence, and edits saved under that key
 * must come back on the same row at the next build. The fixture keeps the store in a temporary
 * data folder.
 */
#include "Vantrel_Quen_FCP/Transcription/TranscriptRows.hpp"

#include <gtest/gtest.h>

#include "tests/Support/TemporaryFolder.hpp"

#include <cfloat>

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Words = std::vector<StoredWord>;

// Reduces the sentences to their word counts, which is enough to show where the breaks fell.
std::vector<std::size_t> sentenceSizes(const Words& words) {
    std::vector<std::size_t> sizes;
    for (const auto& sentence : splitIntoSentences(words)) {
        sizes.push_back(sentence.size());
    }
    return sizes;
}

TEST(TranscriptRows, SentencesBreakAtPausesPunctuationAndLength) {
    struct Case {
        const char* name;
        Words words;
        std::vector<std::size_t> sizes;
    };
    // Words are {text, start, end}, and the cases sit on both sides of each limit. Length is
    // counted from the start of the sentence: a word ending at 4 s can close it with a full stop,
    // at 7 s with a comma, at 10 s with anything. Trailing space is ignored when the last
    // character is looked at, but a closing quote is not. Comparisons with NaN are false, so the
    // last case meets no limit.
    const Case cases[] = {
        {"no words", {}, {}},
        {"pause of 1.5 s stays", {{"a", 0, 1}, {"b", 2.5f, 3}}, {2}},
        {"pause of 1.51 s splits", {{"a", 0, 1}, {"b", 2.51f, 3}}, {1, 1}},
        {"0.6 s pause in a short sentence stays", {{"a", 0, 3}, {"b", 3.6f, 4}}, {2}},
        {"0.6 s pause after 4 s splits", {{"a", 0, 4}, {"b", 4.6f, 5}}, {1, 1}},
        {"full stop at 3.9 s stays", {{"one.", 0, 3.9f}, {"b", 3.9f, 4.5f}}, {2}},
        {"full stop at 4 s ends", {{"one. ", 0, 4}, {"b", 4, 4.5f}}, {1, 1}},
        {"comma before 7 s stays", {{"one,", 0, 6.9f}, {"b", 6.9f, 7.5f}}, {2}},
        {"comma from 7 s ends", {{"one,", 0, 7}, {"b", 7, 7.5f}}, {1, 1}},
        {"any word from 10 s ends", {{"one", 0, 10}, {"b", 10, 10.5f}}, {1, 1}},
        {"blank word from 10 s ends", {{" ", 0, 10}, {"b", 10, 10.5f}}, {1, 1}},
        {"quote after full stop does not end", {{"one.\"", 0, 5}, {"b", 5, 5.5f}}, {2}},
        {"non-number time never breaks", {{"a", 0, 1}, {"b", NAN, NAN}, {"c", 1, 2}}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sentenceSizes(c.words), c.sizes);
    }
}

TEST(TranscriptRows, TimeLabelsWithAndWithoutProjectFormat) {
    FCPXMLParser::ProjectFormat pal;
    // 100/2500 s is 0.04 s a frame, so 5.48 s is 5 s and 0.48 / 0.04 = 12 frames.
    pal.frameDuration = "100/2500s";
    FCPXMLParser::ProjectFormat unreadable;
    unreadable.frameDuration = "";
    struct Case {
        float seconds;
        std::optional<FCPXMLParser::ProjectFormat> format;
        std::string label;
    };
    // Without a format the label ends in hundredths, with one in frames: 3725 s is 1 h, 2 min and
    // 5 s. If the format gives no usable frame duration, decimal seconds with an "s" take the
    // place of the frames. 9.3e18 lies just above the largest 64-bit integer, about 9.22e18, where
    // converting the float to an integer would be undefined.
    const Case cases[] = {
        {3725.5f, std::nullopt, "01:02:05.50"}, {-3, std::nullopt, "00:00:00.00"},
        {NAN, std::nullopt, "00:00:00.00"},     {INFINITY, std::nullopt, "00:00:00.00"},
        // Times no clip reaches, from a damaged store, read as unreadable ones do.
        {9.3e18f, std::nullopt, "00:00:00.00"}, {FLT_MAX, std::nullopt, "00:00:00.00"},
        {5.48f, pal, "00:00:05:12"},            {3725.0f, pal, "01:02:05:00"},
        {12.34f, unreadable, "00:00:00:12.34s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(transcriptTimeLabel(c.seconds, c.format), c.label);
    }
}

class TranscriptRowsBuild : public ::testing::Test {
protected:
    // A 20 s clip. Source time becomes timeline time by adding start - sourceStart, and the URL
    // follows the name, so clips with different names have different media.
    static AudioClip clip(std::string name, double start, double sourceStart) {
        AudioClip clip;
        clip.name = name;
        clip.url = "file:///media/" + name + ".wav";
        clip.start = start;
        clip.end = start + 20;
        clip.sourceStart = sourceStart;
        clip.sourceDuration = 20;
        return clip;
    }
    TemporaryFolder folder;
    // Must stand before the store, which is built with this folder in force.
    ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    TranscriptionStore store;
};

TEST_F(TranscriptRowsBuild, EmptyInputsGiveNoRowsAndAnEmptyProjectNameNoTimelineBlock) {
    EXPECT_TRUE(buildTranscriptRows({}, std::nullopt, "Film", store).empty());
    store.setProjectSRTCues({{1, 2, "wide"}}, "");
    EXPECT_TRUE(buildTranscriptRows({}, std::nullopt, "", store).empty());
}

TEST_F(TranscriptRowsBuild, RowsOfTimelineCuesClipCuesSentencesAndUntranscribedClips) {
    const std::vector<AudioClip> clips{clip("Talk", 100, 10), clip("Cued", 200, 5), clip("Silent", 300, 0)};
    // An empty cue list still counts as present: it gives the timeline block its header but no
    // further row.
    store.setProjectSRTCues({}, "Film");
    // Words go in before the edit and the breaks, since setting new words drops those laid over
    // the old ones.
    store.setWords({{" Hello", 10, 11}, {"there.", 11, 14.5f}, {"Next", 17, 18}}, clips[0]);
    store.setSentenceEdit(Words{{"Hi", 10, 11}}, clips[0], 10);
    store.setCaptionBreaks(std::vector<std::int64_t>{1}, clips[0], 10);
    // This clip has words and cues; the word must not turn up in a row.
    store.setWords({{"ignored", 5, 6}}, clips[1]);
    store.setSRTCues({{1, 2, "two\twords\n"}}, clips[1]);

    const auto rows = buildTranscriptRows(clips, std::nullopt, "Film", store);
    // One timeline header, a header and two sentences for "Talk", a header and one cue for "Cued",
    // and a header alone for "Silent": 1 + 3 + 2 + 1 = 7.
    ASSERT_EQ(rows.size(), 7u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, int(i));
    }
    EXPECT_TRUE(rows[0].isHeader && rows[0].isProjectWide && rows[0].isFromSRT);
    // No clip stands behind this block, so its index is -1, the value the selection uses for
    // project captions.
    EXPECT_EQ(rows[0].clipIndex, -1);
    EXPECT_EQ(rows[0].clipName, "Timeline-Wide");

    // A sentence split at the 2.5 s pause, shown on the timeline (offset 90), edit kept apart.
    EXPECT_TRUE(rows[1].isHeader && rows[1].isTranscribed && !rows[1].isFromSRT);
    EXPECT_EQ(rows[2].text, "Hello there.");
    // Source times 10 and 14.5 plus the offset 100 - 10 = 90 give 100 s and 104.5 s.
    EXPECT_EQ(rows[2].timestamp, "00:01:40.00 \u2192 00:01:44.50");
    // The sentence bounds stay in source time, because edits are stored by them.
    EXPECT_EQ(rows[2].sentenceStart, 10);
    EXPECT_EQ(rows[2].sentenceEnd, 14.5);
    EXPECT_EQ(rows[2].editedWords, (Words{{"Hi", 10, 11}}));
    EXPECT_EQ(rows[2].captionBreaks, std::vector<int>{1});
    EXPECT_EQ(rows[3].text, "Next");
    EXPECT_FALSE(rows[3].editedWords);

    // Cues win over words; their times move by the source start, labels by the clip's start.
    EXPECT_TRUE(rows[4].isHeader && rows[4].isFromSRT);
    EXPECT_EQ(rows[5].clipIndex, 1);
    EXPECT_TRUE(rows[5].isFromSRT && !rows[5].isProjectWide);
    // The tab becomes a plain space and the line feed at the end is dropped.
    EXPECT_EQ(rows[5].text, "two words");
    // The cue's second is shared by characters: "two" and the space take 4 of the 9.
    const float split = float(6.0 + 4.0 / 9.0);
    EXPECT_EQ(rows[5].words, (Words{{"two", 6, split}, {"words", split, 7}}));
    // The cue starts 1 s into the clip, and 200 + 1 = 201 s is 3 min 21 s.
    EXPECT_EQ(rows[5].timestamp, "00:03:21.00 \u2192 00:03:22.00");

    // With neither words nor cues, a clip still gets its header.
    EXPECT_TRUE(rows[6].isHeader);
    EXPECT_FALSE(rows[6].isTranscribed);
}

TEST_F(TranscriptRowsBuild, SentencesWithTheSameStartKeepTheirEditsApart) {
    const std::vector<AudioClip> clips{clip("Cued", 0, 0)};
    // Two cues starting together, and a third a fraction of a millisecond later (same "%.3f" text).
    store.setSRTCues({{1, 2, "first"}, {1, 3, "second"}, {1.0002, 4, "third"}}, clips[0]);
    auto rows = buildTranscriptRows(clips, std::nullopt, "", store);
    ASSERT_EQ(rows.size(), 4u);
    // All three starts print as "1.000", so the occurrence counts on from 0 to 2, the near miss at
    // 1.0002 included.
    EXPECT_EQ(rows[1].sentenceOccurrence, 0);
    EXPECT_EQ(rows[2].sentenceOccurrence, 1);
    EXPECT_EQ(rows[3].sentenceOccurrence, 2);
    // The key comes from the row, as the start alone could not tell these three sentences apart.
    store.setSentenceEdit(Words{{"one", 1, 2}}, clips[0], rows[1].sentenceKey());
    store.setSentenceEdit(Words{{"two", 1, 3}}, clips[0], rows[2].sentenceKey());
    store.setCaptionBreaks(std::vector<std::int64_t>{1}, clips[0], rows[3].sentenceKey());

    // Built again to read the changes just stored; each must appear on its own row and on no
    // other.
    rows = buildTranscriptRows(clips, std::nullopt, "", store);
    EXPECT_EQ(rows[1].editedWords, (Words{{"one", 1, 2}}));
    EXPECT_EQ(rows[2].editedWords, (Words{{"two", 1, 3}}));
    EXPECT_FALSE(rows[3].editedWords);
    EXPECT_TRUE(rows[1].captionBreaks.empty());
    EXPECT_EQ(rows[3].captionBreaks, std::vector<int>{1});
}

TEST_F(TranscriptRowsBuild, StoredEditsUnderTheOlderKeysStillRead) {
    const std::vector<AudioClip> clips{clip("Talk", 0, 0)};
    store.setWords({{"Hello", 2, 3}}, clips[0]);
    // A file written before sentences counted their occurrences: the plain "%.3f" key.
    const auto key = TranscriptionStore::ClipKey::of(clips[0]);
    // Written straight into the map, because this puts the plain text key there whatever the
    // setter would choose.
    store.sentenceEdits[key]["2.000"] = Words{{"Hi", 2, 3}};
    // The first occurrence keeps the plain text, which is why older files still match; later ones
    // add "#" and the occurrence plus one.
    EXPECT_EQ(TranscriptionStore::sentenceKey(SentenceKey(2, 0)), "2.000");
    EXPECT_EQ(TranscriptionStore::sentenceKey(SentenceKey(2, 1)), "2.000#2");
    const auto rows = buildTranscriptRows(clips, std::nullopt, "", store);
    EXPECT_EQ(rows[1].editedWords, (Words{{"Hi", 2, 3}}));
}

}  // namespace
}  // namespace vantrel
