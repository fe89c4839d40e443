// Captions built end to end from stored words, for each caption format and line style, compared
// with reviewed SRT files.
#include "Vantrel_Quen_FCP/Captions/CaptionBuilder.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionFormat.hpp"
#include "Vantrel_Quen_FCP/Captions/SRTCue.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace vantrel;

namespace {

// Two clips of an interview; the second clip sits 20 s into the timeline and 3 s into its media.
std::vector<AudioEditRow> interviewRows() {
    // Word times count from the start of the clip's media, not from the timeline, so the second
    // row's words begin at 3.00, the same point as that clip's sourceStart.
    auto row = [](int clip, const std::string& name, std::vector<std::tuple<std::string, float, float>> words) {
        AudioEditRow result;
        result.clipIndex = clip;
        result.clipName = name;
        result.isTranscribed = true;
        for (const auto& [text, start, end] : words) {
            result.words.push_back({text, start, end});
        }
        return result;
    };
    return {
        row(0, "Interview A",
            {{" So", 0.50f, 0.70f}, {" what", 0.72f, 0.90f}, {" happened", 0.92f, 1.30f}, {" that", 1.32f, 1.50f},
             {" night?", 1.52f, 1.90f}, {" Honestly,", 2.60f, 3.10f}, {" it", 3.12f, 3.20f}, {" was", 3.22f, 3.40f},
             {" a", 3.42f, 3.48f}, {" damn", 3.50f, 3.80f}, {" mess,", 3.82f, 4.20f}, {" and", 4.40f, 4.55f},
             {" nobody", 4.57f, 4.95f}, {" could", 4.97f, 5.20f}, {" explain", 5.22f, 5.60f}, {" it.", 5.62f, 5.90f}}),
        row(1, "Interview B",
            {{" We", 3.00f, 3.15f}, {" rebuilt", 3.17f, 3.60f}, {" the", 3.62f, 3.70f}, {" whole", 3.72f, 4.00f},
             {" studio", 4.02f, 4.50f}, {" in", 4.52f, 4.60f}, {" three", 4.62f, 4.90f}, {" weeks", 4.92f, 5.30f},
             {" \u2014", 5.32f, 5.34f}, {" an", 5.80f, 5.90f}, {" extraordinary,", 5.92f, 6.70f}, {" exhausting", 6.72f, 7.30f},
             {" sprint.", 7.32f, 7.90f}}),
    };
}

// Listed in the order of the rows' clipIndex, 0 then 1.
std::vector<FCPXMLParser::AudioClip> interviewClips() {
    FCPXMLParser::AudioClip a;
    a.start = 0;
    a.sourceStart = 0;
    FCPXMLParser::AudioClip b;
    b.start = 20;
    b.sourceStart = 3;
    return {a, b};
}

// The result is SRT text whatever the format; the format only decides whether the CEA-608 passes
// run. Font, text size and picture size are fixed because each stored file holds just one outcome.
std::string exportSRT(CaptionFormat format, CaptionLineCount lines, bool noGaps) {
    CaptionStyleSettings style;
    style.captionLines = lines;
    style.noGaps = noGaps;
    TextStyleSettings text;
    text.textFont = "DejaVuSans";
    text.textSize = 60;
    auto segments = CaptionBuilder::buildSegments(interviewRows(), interviewClips(), style, text, 1920, 1080, "en");
    // Captions are first cut to rows of 32 characters, then weak ones are merged within the same
    // limits. The time check comes last because splitting and merging both change when captions
    // start and end.
    if (format == CaptionFormat::cea608) {
        const int lineCountValue = lineCount(style.captionLines);
        segments = CaptionBuilder::wrapLines(segments, 32, lineCountValue);
        segments = CaptionBuilder::fitSegments(segments, 32, lineCountValue, static_cast<int>(style.maxWordsPerLine));
        segments = CaptionBuilder::validateCEA608(segments, "1001/30000s");
    }
    // Overlaps are trimmed before gaps are closed, so closeGaps starts from captions that no
    // longer run into each other within a clip.
    segments = CaptionBuilder::trimOverlapsWithinClip(segments);
    if (style.noGaps) {
        segments = CaptionBuilder::closeGaps(segments);
    }
    return CaptionBuilder::srtText(segments);
}

// When VANTREL_UPDATE_GOLDEN is set, even to an empty value, the stored file is overwritten first
// and then compared with itself. Such a run accepts the new output, so the changed file has to be
// read by a person.
void expectGolden(const std::string& text, const std::string& name) {
    const char* root = std::getenv("VANTREL_TEST_DATA");
    // The fallback is a relative path: without VANTREL_TEST_DATA the test must be started from the
    // folder that contains tests/data.
    const auto path = std::filesystem::path(root != nullptr ? root : "tests/data") / "Captions" / name;
    if (std::getenv("VANTREL_UPDATE_GOLDEN") != nullptr) {
        // The temporary stream closes at the end of this statement, so the read below finds the
        // whole text. Binary mode on both sides keeps line ends byte for byte.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::ifstream file(path, std::ios::binary);
    // A failed ASSERT returns from this helper only; the calling loop still goes on to its
    // remaining checks and cases.
    ASSERT_TRUE(file) << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(text, golden.str()) << name;
}

}  // namespace

TEST(CaptionExport, InterviewMatchesReviewedSRTFiles) {
    struct Case {
        CaptionFormat format;
        CaptionLineCount lines;
        bool noGaps;
        const char* golden;
    };
    const Case cases[] = {
        {CaptionFormat::srt, CaptionLineCount::two, false, "interview-two-lines.srt"},
        {CaptionFormat::itt, CaptionLineCount::one, true, "interview-one-line-no-gaps.srt"},
        {CaptionFormat::cea608, CaptionLineCount::two, false, "interview-cea608.srt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string text = exportSRT(c.format, c.lines, c.noGaps);
        expectGolden(text, c.golden);
        // What we write, we read back: one cue per caption, lines joined.
        const auto cues = SRTCue::parse(text);
        // An export that parsed to no cues would otherwise skip the loop below and pass.
        EXPECT_FALSE(cues.empty());
        for (const auto& cue : cues) {
            EXPECT_LE(cue.startTime, cue.endTime);
            EXPECT_EQ(cue.text.find("damn"), std::string::npos) << "profanity is masked";
        }
    }
}
