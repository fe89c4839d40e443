/*
 * Checks how a caption preview is laid out: typed frame sides become numbers, a frame is fitted
 * into a box, sample words fill one or two lines, and the last test joins these for a whole model.
 * Each test walks a table of cases, and SCOPED_TRACE adds the name of the case to any failure, so
 * a broken row can be told from its neighbours.
 */
#include "Vantrel_Quen_FCP/Model/DimensionsPreviewLayout.hpp"

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace Layout = DimensionsPreviewLayout;

TEST(DimensionsPreviewLayout, FrameSidesFromTypedText) {
    struct Case {
        const char* name;
        std::string text;
        double expected;
    };
    // The fallback passed in is 1920. A leading space, an overflow, zero and a negative number all
    // give it, so a frame side is positive.
    const Case cases[] = {
        {"plain", "1280", 1280},       {"plus sign", "+1280", 1280},       {"unit after it", "1920px", 1920},
        {"empty", "", 1920},           {"leading space", " 720", 1920},    {"beyond 64 bits", "99999999999999999999", 1920},
        {"zero", "0", 1920},           {"negative", "-720", 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Layout::frameSide(c.text, 1920), c.expected);
    }
}

TEST(DimensionsPreviewLayout, FittedFrameForTwoSizes) {
    struct Case {
        const char* name;
        Layout::Size frame, box;
        double width, height;
    };
    // The smaller of the two ratios decides. For 1920x1080 in 200x100 these are 0.104 and 0.093,
    // so the height fills the box and the width becomes 177.8. A box with one zero side gives 0 by
    // 0.
    const Case cases[] = {
        {"landscape is height-bound", {1920, 1080}, {200, 100}, 1920.0 / 1080 * 100, 100},
        {"portrait", {1080, 1920}, {200, 100}, 56.25, 100},
        {"wide box is width-bound", {1920, 1080}, {100, 200}, 100, 56.25},
        {"empty box", {1920, 1080}, {0, 100}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fitted = Layout::fittedFrame(c.frame, c.box);
        EXPECT_DOUBLE_EQ(fitted.width, c.width);
        EXPECT_DOUBLE_EQ(fitted.height, c.height);
    }
}

TEST(DimensionsPreviewLayout, SampleTextFillsLinesByWordsAndWidth) {
    // Every character is 10 wide: "The quick" is 90.
    const auto measure = [](std::string_view text) { return 10.0 * double(text.size()); };
    struct Case {
        const char* name;
        double maxWords;
        CaptionLineCount lines;
        bool allCaps;
        double maxWidth;
        std::string expected;
    };
    // With a limit of 100, "The quick" takes 90 and a third word would need 150, so the line
    // breaks there. The limit itself still fits, as the last row shows with 90 of 90. The table
    // holds 30 words: a line of 40 uses them up, and no empty second line follows.
    const Case cases[] = {
        {"five words on two lines", 5, CaptionLineCount::two, false, 1e9,
         "The quick brown fox jumps\nover the lazy dog nearby"},
        {"narrow: each line breaks early", 5, CaptionLineCount::two, false, 100, "The quick\nbrown fox"},
        {"a first word wider than the limit is still taken", 3, CaptionLineCount::one, false, 5, "The"},
        {"ten words on two lines", 10, CaptionLineCount::two, false, 1e9,
         "The quick brown fox jumps over the lazy dog nearby\nwhile the cat sleeps under a warm golden sun today"},
        {"more words than the table", 40, CaptionLineCount::two, false, 1e9,
         "The quick brown fox jumps over the lazy dog nearby while the cat sleeps under a warm golden sun today and "
         "birds sing softly in the tall green trees above"},
        {"fraction truncated", 2.9, CaptionLineCount::one, false, 1e9, "The quick"},
        {"below one word", 0.5, CaptionLineCount::two, false, 1e9, ""},
        {"all caps after measuring", 2, CaptionLineCount::one, true, 90, "THE QUICK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionStyleSettings style;
        style.maxWordsPerLine = c.maxWords;
        style.captionLines = c.lines;
        style.allCaps = c.allCaps;
        EXPECT_EQ(Layout::sampleText(style, measure, c.maxWidth), c.expected);
    }
}

TEST(DimensionsPreviewLayout, PictureScalesTheTextWithTheFrame) {
    struct Case {
        const char* name;
        std::string width, height;
        double textSize, yPosition;
        double fontSize, offsetWithoutCaps;
    };
    // Text size is meant for a frame 1080 high: 40 at height 2160 gives 80, while 2 at height 480
    // would give 0.89 and is raised to 2. Position 50 is the middle, and 100 moves the text up by
    // half the frame, -540.
    const Case cases[] = {
        {"4K at 40", "3840", "2160", 40, 50, 80, 0},
        {"floor of 2 pixels", "640", "480", 2, 50, 2, 0},
        {"at the top", "1920", "1080", 100, 100, 100, -540},
        {"at the bottom", "1920", "1080", 100, 0, 100, 540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioModel model;
        model.exportWidth = c.width;
        model.exportHeight = c.height;
        model.textSize = c.textSize;
        model.textYPosition = c.yPosition;
        // The font is fixed because the expected offset below depends on its cap height.
        model.textFont = "DejaVuSans";
        const auto picture = Layout::picture(model, {200, 100});
        EXPECT_DOUBLE_EQ(picture.fontSize, c.fontSize);
        EXPECT_DOUBLE_EQ(picture.lineSpacing, 0.3 * c.fontSize);
        EXPECT_DOUBLE_EQ(picture.scale, picture.fitted.width / picture.frame.width);
        // The text sits a third of the font's cap height below its position.
        const double capThird = picture.verticalOffset - c.offsetWithoutCaps;
        // Size 100 should leave about 24.3 here; the tolerance is one hundredth of the font size.
        EXPECT_NEAR(capThird, 0.729 * c.fontSize / 3, 0.01 * c.fontSize);
        EXPECT_FALSE(picture.text.empty());
    }
}

}  // namespace
}  // namespace vantrel
