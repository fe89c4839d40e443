// The clip timeline on the offscreen platform: role colours, hit testing and drag selection with
// real mouse events, zoom anchoring, and the two mends (no boxes without a duration; moved clips
// are hit where they are drawn).
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Media/AudioOutput.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioPlayer.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/PlaybackEngine.hpp"
#include "Vantrel_Quen_FCP/Views/AxisDocumentView.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisRenderer.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisView.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <limits>

namespace vantrel {
namespace {

using Clip = FCPXMLParser::AudioClip;
using Indices = std::set<std::int64_t>;

Clip clip(const std::string& name, double start, double end, std::optional<std::string> role = "dialogue") {
    Clip made;
    made.name = name;
    made.start = start;
    made.end = end;
    made.sourceDuration = end - start;
    made.url = "file:///nowhere/" + name + ".wav";
    made.role = std::move(role);
    return made;
}

QColor rgb(int r, int g, int b) { return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f); }

TEST(TimelineAxisRenderer, RoleColoursByNameAndClip) {
    struct Case {
        const char* name;
        std::optional<std::string> role;
        QColor colour;
    };
    const Case cases[] = {
        {"lower case", "dialogue", rgb(29, 52, 84)}, {"capitalised", "Dialogue", rgb(29, 52, 84)},
        {"upper case", "DIALOGUE", rgb(29, 52, 84)}, {"music", "music", rgb(21, 84, 44)},
        {"captions", "Captions", rgb(23, 87, 71)},   {"empty", "", rgb(104, 111, 123)},
        {"none", std::nullopt, rgb(104, 111, 123)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimelineAxisRenderer::roleColor(c.role), c.colour);
    }
    // A role outside the table gets a hashed colour, the same every time and for any case.
    const QColor derived = TimelineAxisRenderer::roleColor("dialogue.english");
    EXPECT_EQ(derived, TimelineAxisRenderer::roleColor("Dialogue.English"));
    EXPECT_NE(derived, rgb(29, 52, 84));
    EXPECT_NEAR(derived.hsvSaturationF(), 0.62, 0.01);
    EXPECT_NEAR(derived.valueF(), 0.34, 0.01);
    // A dimmed compound clip is plain secondary; an undimmed one is its role's compound variant.
    Clip compound = clip("c", 0, 1);
    compound.isCompound = true;
    EXPECT_EQ(TimelineAxisRenderer::clipColor(compound, true), TimelineAxisRenderer::clipColor(clip("d", 0, 1), true));
    EXPECT_NE(TimelineAxisRenderer::clipColor(compound, false), rgb(29, 52, 84));
}

// A timeline whose owner keeps the selection, as the Setup stage does.
class Timeline : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(812, 120);
        view.onSetClipSelected = [this](std::int64_t index, bool selected) {
            if (selected) {
                inputs.selectedClips.insert(index);
            } else {
                inputs.selectedClips.erase(index);
            }
            view.update(inputs);
        };
        view.onClickDimmed = [this](std::int64_t index) { dimmedClicks.push_back(index); };
        // 10 s over the 800 points inside the padding: 80 points a second, one lane.
        inputs.duration = 10;
        inputs.clips = {clip("a", 0, 2), clip("b", 2, 4), clip("c", 4, 6), clip("d", 6, 8)};
        inputs.showWaveforms = false;
        view.show();
        view.update(inputs);
        draw();
    }
    AxisDocumentView& document() { return *view.documentView(); }
    void draw() { document().grab(); }
    QPoint at(double seconds) { return QPoint(static_cast<int>(seconds * 80), 60); }

    QApplication& application = testing::qtTestApplication();  // before any widget
    TimelineAxisView view;
    TimelineAxisView::Inputs inputs;
    std::vector<std::int64_t> dimmedClicks;
};

TEST_F(Timeline, ClickAndDragSelectWithOneState) {
    ASSERT_EQ(document().cachedClipRects().size(), 4u);
    QTest::mouseClick(&document(), Qt::LeftButton, {}, at(1));
    EXPECT_EQ(inputs.selectedClips, (Indices{0}));

    // Pressing the selected clip and dragging over the next two deselects all three.
    inputs.selectedClips = {0, 2};
    view.update(inputs);
    QTest::mousePress(&document(), Qt::LeftButton, {}, at(1));
    QTest::mouseMove(&document(), at(3));
    QTest::mouseMove(&document(), at(5));
    QTest::mouseMove(&document(), at(3));  // back over a clip already set
    QTest::mouseRelease(&document(), Qt::LeftButton, {}, at(3));
    EXPECT_EQ(inputs.selectedClips, Indices{});

    // From empty space past the end, the first clip entered decides: select.
    inputs.selectedClips = {2};
    view.update(inputs);
    QTest::mousePress(&document(), Qt::LeftButton, {}, at(9));
    QTest::mouseMove(&document(), at(7));
    QTest::mouseMove(&document(), at(5));
    QTest::mouseRelease(&document(), Qt::LeftButton, {}, at(5));
    EXPECT_EQ(inputs.selectedClips, (Indices{2, 3}));
}

TEST_F(Timeline, DimmedClipsAreReportedNotSelected) {
    inputs.dimmedIndices = {1};
    view.update(inputs);
    draw();
    QTest::mouseClick(&document(), Qt::LeftButton, {}, at(3));
    EXPECT_EQ(dimmedClicks, (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(inputs.selectedClips.empty());
    // A drag passes over it without touching it.
    QTest::mousePress(&document(), Qt::LeftButton, {}, at(1));
    QTest::mouseMove(&document(), at(3));
    QTest::mouseMove(&document(), at(5));
    QTest::mouseRelease(&document(), Qt::LeftButton, {}, at(5));
    EXPECT_EQ(inputs.selectedClips, (Indices{0, 2}));
}

TEST_F(Timeline, HoverPulsesUntilThePointerLeaves) {
    QTest::mouseMove(&document(), at(1));
    EXPECT_EQ(document().localHoveredIndex(), 0);
    EXPECT_TRUE(document().isPulsing());
    QTest::mouseMove(&document(), at(9));
    EXPECT_EQ(document().localHoveredIndex(), std::nullopt);
    EXPECT_FALSE(document().isPulsing());
    inputs.hoveredClipIndex = 2;  // a transcript row hovers clip 2
    view.update(inputs);
    EXPECT_TRUE(document().isPulsing());
}

TEST_F(Timeline, PinchZoomKeepsTheTimeUnderThePointer) {
    view.applyMagnification(2, 300);
    EXPECT_EQ(view.zoom(), 2);
    EXPECT_EQ(document().width(), 1600);
    EXPECT_EQ(view.scrollArea()->horizontalScrollBar()->value(), 300);
    view.applyMagnification(0.1, 300);
    EXPECT_EQ(view.zoom(), 1);
    EXPECT_EQ(view.scrollArea()->horizontalScrollBar()->value(), 0);
}

TEST_F(Timeline, APassWithoutDurationLeavesNoClipToClick) {
    inputs.duration = 0;
    view.update(inputs);
    draw();
    EXPECT_TRUE(document().cachedClipRects().empty());
    QTest::mouseClick(&document(), Qt::LeftButton, {}, at(1));
    EXPECT_TRUE(inputs.selectedClips.empty());
}

TEST_F(Timeline, AMovedClipIsHitWhereItIsDrawn) {
    // Clip "d" moves from 6-8 s to 8-10 s on the same media.
    inputs.clips[3] = clip("d", 8, 10);
    view.update(inputs);
    draw();
    QTest::mouseClick(&document(), Qt::LeftButton, {}, at(9));
    EXPECT_EQ(inputs.selectedClips, (Indices{3}));
    QTest::mouseClick(&document(), Qt::LeftButton, {}, at(7));
    EXPECT_EQ(inputs.selectedClips, (Indices{3}));  // nothing there any more
}

// Clips whose times are not numbers or lie far beyond the project, and projects of any length,
// draw and settle: the same clips given again are not taken anew (which reloaded their waveforms,
// whose report gave them again, for ever).
TEST_F(Timeline, OddTimesAndEndlessProjectsDrawAndSettle) {
    int reports = 0;
    view.onLoadingChanged = [&](const Indices&) { ++reports; };
    const auto settle = [&] {
        draw();
        ASSERT_TRUE(runMainQueueUntil(
            [&] {
                QApplication::processEvents();
                return document().imaging().loadingIndices().empty();
            },
            std::chrono::seconds(30)));
        drainMainQueue();
        QApplication::processEvents();
    };
    inputs.showWaveforms = true;
    inputs.clips = {clip("a", 0, 2), clip("odd", std::nan(""), 4), clip("endless", -1e300, 1e300)};
    view.update(inputs);
    settle();
    const int settled = reports;
    view.update(inputs);
    settle();
    EXPECT_EQ(reports, settled) << "the same clips were taken anew";
    EXPECT_EQ(document().cachedClipRects().size(), 2u) << "a clip whose start is not a number has no box";

    for (const double duration : {1e14, std::numeric_limits<double>::max(), std::nan(""),
                                  std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(duration);
        inputs.duration = duration;
        view.update(inputs);
        draw();
    }
}

TEST_F(Timeline, PlayButtonScrubStripAndSpaceBarDrivePlayback) {
    auto engine = PlaybackEngine::create(std::make_unique<CapturingAudioOutput>(),
                                         [](std::chrono::milliseconds, std::function<void()>) {});
    auto player = AudioPlayer::create(engine.get());
    inputs.audioPlayer = player;
    view.update(inputs);
    draw();
    const auto& boxes = document().cachedClipRects();
    ASSERT_EQ(boxes.size(), 4u);

    // The play button at the top-left of clip "a" plays it, and selects nothing.
    QTest::mouseClick(&document(), Qt::LeftButton, {}, QPoint(8, static_cast<int>(boxes[0].rect.y + 8)));
    EXPECT_EQ(player->playingIndex.get(), 0);
    EXPECT_TRUE(inputs.selectedClips.empty());

    // Three quarters along clip "b"'s scrub strip: it plays from 1.5 s of its 2 s, with the playhead
    // mark over its track.
    const auto& b = boxes[1].rect;
    QTest::mouseClick(&document(), Qt::LeftButton, {},
                      QPoint(static_cast<int>(b.x + 0.75 * b.width), static_cast<int>(b.bottom() - 5)));
    EXPECT_EQ(player->playingIndex.get(), 1);
    EXPECT_NEAR(*player->currentTime(), 1.5, 0.02);
    EXPECT_TRUE(document().progressKnob()->isVisibleTo(&document()));

    // The space bar stops every player.
    QTest::keyClick(&document(), Qt::Key_Space);
    EXPECT_FALSE(AudioPlayer::isAnyPlaying());
    EXPECT_FALSE(document().progressKnob()->isVisibleTo(&document()));
}

}  // namespace
}  // namespace vantrel
