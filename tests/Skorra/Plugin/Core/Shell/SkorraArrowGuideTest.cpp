// The arrow guide walked through with a scripted inspector: what advances each step, where the
// steps point, the synthesised clicks and drags, and what the end gives back.
#include "Skorra/Plugin/Core/Shell/SkorraArrowGuide.hpp"

#include <gtest/gtest.h>

#include "Skorra/Plugin/Core/SkorraGuideBridge.hpp"

namespace vantrel {
namespace {

// The mini viewer's content spans (100, 100)..(300, 200) on screen; the slider maps 0..100 onto
// x 500..600 at y 50.
class ScriptedInspector final : public SkorraArrowGuideHost {
public:
    std::vector<std::string> calls;
    std::vector<FxOSCPoint> clicks;
    int penPoints = 0;
    bool miniViewerShown = true;
    std::string remembered = "Fill";
    std::vector<double> applied;

    QVScreenRect constantsButtonRect() override { return {10, 10, 20, 20}; }
    QVScreenRect basicGraphRect() override { return {0, 300, 400, 100}; }
    QVScreenRect playButtonRect() override { return {0, 0, 20, 20}; }
    void setActiveTab(int tab) override { calls.push_back("tab " + std::to_string(tab)); }
    void setPlayheadFraction(double) override { calls.push_back("playhead"); }
    void setGuideOwnsPlayState(bool owns) override { calls.push_back(owns ? "own play" : "release play"); }
    void renderBoundaryPreview() override {}
    void togglePlayback() override { calls.push_back("play"); }
    void setPlayingAccent(bool) override {}
    QVScreenRect toolbarButtonRect(int tag) override {
        return miniViewerShown ? QVScreenRect{double(tag), 0, 10, 10} : QVScreenRect{};
    }
    void pressToolbarAt(FxOSCPoint) override { calls.push_back("press toolbar"); }
    std::optional<FxOSCPoint> screenPointForContentFraction(double x, double y) override {
        if (!miniViewerShown) return std::nullopt;
        return FxOSCPoint{100 + 200 * x, 100 + 100 * y};
    }
    void toolMoveTo(FxOSCPoint) override {}
    void toolClickAt(FxOSCPoint screen) override {
        // The pen finishes the line on a click on its last point.
        penPoints = !clicks.empty() && penPoints == 2 && screen.x == clicks.back().x ? 0 : penPoints + 1;
        clicks.push_back(screen);
    }
    int penPointCount() override { return penPoints; }
    std::optional<FxOSCPoint> lastPenPoint() override {
        return clicks.empty() ? std::nullopt : std::optional(clicks.back());
    }
    std::string rememberedConstantCategory() override { return remembered; }
    void selectConstantCategory(const std::string& key) override { calls.push_back("category " + key); }
    QVScreenRect constantCategoryPillRect(const std::string&) override { return {1, 1, 1, 1}; }
    void scrollConstantRowIntoView(const std::string& label) override { calls.push_back("scroll " + label); }
    QVScreenRect constantChoicePillRect(const std::string&, int) override { return {2, 2, 2, 2}; }
    QVScreenRect addToAnimatedButtonRect(const std::string&) override { return {3, 3, 3, 3}; }
    QVScreenRect constantSliderTrackRect(const std::string&) override { return {500, 45, 100, 10}; }
    QVScreenRect constantSliderKnobRect(const std::string&) override { return {595, 45, 10, 10}; }
    double constantSliderScreenXForValue(double value, const std::string&) override { return 500 + value; }
    double constantSliderValueForScreenX(double x, const std::string&) override { return x - 500; }
    void beginConstantDrag() override { calls.push_back("begin drag"); }
    void applyConstantValues(const std::vector<double>& values, const std::string&) override {
        applied.push_back(values.at(0));
    }
    void endConstantDrag() override { calls.push_back("end drag"); }
    void closeContentPopover() override { calls.push_back("close popover"); }
    QVScreenRect phaseToggleRect(int) override { return {4, 4, 4, 4}; }
    QVScreenRect diamondRect(int) override { return {5, 5, 5, 5}; }
};

class SkorraArrowGuideTest : public ::testing::Test {
protected:
    ScriptedInspector inspector;
    std::vector<std::function<void()>> delayed;
    SkorraArrowGuide guide{inspector, [this](std::chrono::milliseconds delay, std::function<void()> work) {
                               EXPECT_EQ(delay, std::chrono::milliseconds(1500));
                               delayed.push_back(std::move(work));
                           }};
    bool ended = false;

    void startAndDrawTheLine() {
        guide.start([this] { ended = true; });
        guide.constantsPopoverWillOpen();
        guide.toolSelected(102);
        for (int i = 0; i < 3; ++i) guide.spotlightMouseDown({0, 0});
    }
};

TEST_F(SkorraArrowGuideTest, WalksThroughAllThirteenSteps) {
    ASSERT_EQ(SkorraArrowGuide::steps().size(), SkorraArrowGuide::kStepCount);
    guide.start([this] { ended = true; });
    EXPECT_EQ(inspector.calls, (std::vector<std::string>{"tab 0", "playhead", "own play"}));
    EXPECT_EQ(guide.targetRect(), (QVScreenRect{10, 10, 20, 20}));

    // Choosing the pen too early does nothing; at step 1 it moves on.
    guide.toolSelected(102);
    EXPECT_EQ(guide.currentStepIndex(), 0u);
    guide.constantsPopoverWillOpen();
    EXPECT_EQ(guide.targetRect(), (QVScreenRect{102, 0, 10, 10}));
    guide.toolSelected(101);
    EXPECT_EQ(guide.currentStepIndex(), 1u);
    guide.toolSelected(102);
    EXPECT_EQ(guide.currentStepIndex(), 2u);

    // The clicks land on the marked points, wherever the user pressed.
    EXPECT_EQ(guide.targetRect(), (QVScreenRect{148, 134, 32, 32}));
    guide.spotlightMouseDown({0, 0});
    guide.spotlightMouseDown({0, 0});
    EXPECT_EQ(guide.currentStepIndex(), 4u);
    ASSERT_EQ(inspector.clicks.size(), 2u);
    EXPECT_DOUBLE_EQ(inspector.clicks[1].x, 236);
    EXPECT_EQ(guide.targetRect(), (QVScreenRect{220, 134, 32, 32}));
    guide.spotlightMouseDown({0, 0});
    EXPECT_EQ(guide.currentStepIndex(), 5u);
    EXPECT_EQ(inspector.calls.back(), "category Core");

    guide.categorySelected("Fill");
    guide.categorySelected("Stroke");
    guide.choiceSelected("End Marker", 2);
    EXPECT_EQ(guide.currentStepIndex(), 6u);
    guide.choiceSelected("End Marker", 1);
    guide.laneOptedIn("Draw On End");
    EXPECT_EQ(inspector.calls.back(), "close popover");
    guide.phaseToggled(0, false);
    guide.phaseToggled(0, true);
    EXPECT_EQ(guide.currentStepIndex(), 9u);
    guide.constantsPopoverWillOpen();
    EXPECT_EQ(guide.currentStepIndex(), 9u) << "the keypose has to be tapped first";
    guide.diamondTapped(1);
    guide.constantsPopoverWillOpen();
    ASSERT_EQ(guide.currentStepIndex(), 10u);

    // The zero mark is a 16-point square at x 500; a release 20 points off does not count.
    EXPECT_EQ(guide.targetRect(), (QVScreenRect{492, 42, 16, 16}));
    guide.sliderDragBegan();
    guide.sliderDraggedTo({506, 52});  // within the snap radius
    guide.sliderDragEnded({520, 50});
    EXPECT_EQ(inspector.applied, std::vector<double>{0});
    EXPECT_EQ(guide.currentStepIndex(), 10u);
    // A release near the mark, though outside the snap of the moves, lands on 0 within the drag: the
    // line starts undrawn, as the step asks.
    guide.sliderDragBegan();
    guide.sliderDraggedTo({512, 50});
    inspector.calls.clear();
    guide.sliderDragEnded({512, 50});
    EXPECT_EQ(inspector.applied.back(), 0);
    EXPECT_EQ(inspector.calls.front(), "end drag");
    EXPECT_EQ(guide.currentStepIndex(), 11u);

    // The playback step points at the play button and the viewer; a second tap schedules nothing.
    SkorraSharedOSCGuideBridge().setEstimatedViewerScreenRect({100, 500, 800, 450});
    EXPECT_EQ(guide.targetRect(), (QVScreenRect{0, 0, 900, 950}));
    guide.playbackToggleTapped();
    guide.playbackToggleTapped();
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_EQ(guide.currentStepIndex(), 11u);
    delayed[0]();
    EXPECT_EQ(guide.currentStepIndex(), 12u);
    EXPECT_EQ(guide.targetRect(), (QVScreenRect{0, 300, 400, 100}));

    guide.advance();
    EXPECT_FALSE(guide.active());
    EXPECT_TRUE(ended);
    // The category the user had open before the guide is open again.
    EXPECT_EQ(inspector.calls.back(), "category Fill");
    EXPECT_NE(std::find(inspector.calls.begin(), inspector.calls.end(), "release play"), inspector.calls.end());
}

TEST_F(SkorraArrowGuideTest, MissingPartsGiveEmptyTargetsAndADelayedAdvanceChecksItsStep) {
    inspector.miniViewerShown = false;
    guide.start();
    guide.constantsPopoverWillOpen();
    EXPECT_TRUE(guide.targetRect().empty());
    guide.toolSelected(102);
    EXPECT_TRUE(guide.targetRect().empty());
    guide.spotlightMouseDown({150, 150});
    EXPECT_TRUE(inspector.clicks.empty());

    // A delayed playback advance after the guide was cancelled does nothing.
    inspector.miniViewerShown = true;
    SkorraArrowGuide other{inspector, [this](std::chrono::milliseconds, std::function<void()> work) {
                               delayed.push_back(std::move(work));
                           }};
    other.start();
    while (other.currentStepIndex() < 11) other.advance();
    other.playbackToggleTapped();
    other.cancel();
    ASSERT_EQ(delayed.size(), 1u);
    delayed[0]();
    EXPECT_FALSE(other.active());
    EXPECT_EQ(std::count(inspector.calls.begin(), inspector.calls.end(), "play"), 0);
}

}  // namespace
}  // namespace vantrel
