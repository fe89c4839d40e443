// "Animating an Arrow" on the real drawing inspector of a plug-in on a host in memory: started from
// the help panel, walked through its thirteen steps with the mouse (the Values button, the pen
// picked and the line drawn in the mini viewer, the arrow end and the animated "Draw On End" set in
// the Values popover), and the user's layers, selection, tool and Values category given back at its
// end; the help panel stepping aside while guides run.
#include "Skorra/Plugin/Inspector/SkorraInspectorArrowGuide.hpp"

#include <QPushButton>
#include <QToolButton>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/GPU/GPUDevice.hpp"
#include "Skorra/Plugin/Core/SkorraGuideBridge.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/UI/QVGuideOverlay.hpp"
#include "VantrelKit/UI/QVLaneValueField.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "tests/Skorra/Plugin/Inspector/SkorraInspectorFixture.hpp"

namespace vantrel {
namespace {

using nlohmann::json;
using testing::layer;

std::vector<std::string> layerIDs(const std::vector<QVBezierPath>& layers) {
    std::vector<std::string> ids;
    for (const QVBezierPath& each : layers)
        ids.push_back(each.layerID);
    return ids;
}

class SkorraInspectorArrowGuideTest : public testing::SkorraInspectorFixture {
protected:
    // The user's two layers with "b" selected and the rectangle tool, in a shown inspector whose
    // mini viewer has a 16:9 clip frame.
    void openShown() {
        store({layer("a"), layer("b")}, {{"tool", 103}, {"selectedLayerID", "b"}, {"selectedLayerIDs", {"b"}}});
        open();
        deliverLayerChanges();
        auto device = GPUDevice::systemDefault();
        miniView().setSourceTexture(
            device->makeTexture({16, 9, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1}), {1920, 1080});
        view->resize(QVTimelineInspectorView::kWidth, 640);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        miniView().repaint();  // lays the toolbar out
    }
    QVMiniViewerView& miniView() { return *view->miniViewer(); }
    SkorraInspectorArrowGuide& guide() { return view->arrowGuide(); }
    QVGuideOverlay& overlay() { return *view->guideOverlay(); }
    // The arrow guide as the help panel lists it, built afresh as on each opening.
    QVHelpGuide arrowInHelp() {
        const auto content = view->helpContentProvider();
        const auto arrow = std::find_if(content.guides.begin(), content.guides.end(),
                                        [](const QVHelpGuide& g) { return g.identifier() == "skorra.arrow"; });
        EXPECT_NE(arrow, content.guides.end());
        return arrow == content.guides.end() ? QVHelpGuide::guideWithTitle({}, {}, {}) : *arrow;
    }
    // What a user sees first: the help panel, and the arrow guide in it.
    void startFromHelp() {
        SkorraSharedOSCGuideBridge().setEstimatedViewerScreenRect({0, 0, 640, 360});
        ASSERT_TRUE(arrowInHelp().start());
    }
    // A click in the mini viewer at a screen point, as the user makes it.
    void clickMiniViewerAt(FxOSCPoint screen) {
        QTest::mouseClick(&miniView(), Qt::LeftButton, {},
                          QVWidgetPointOfScreenPoint(miniView(), screen).toPoint());
    }
    void clickSpotlight() {
        const QVScreenRect target = guide().targetRect();
        ASSERT_FALSE(target.empty()) << "step " << guide().currentStepIndex();
        clickMiniViewerAt({target.x + target.width / 2, target.y + target.height / 2});
    }
    // A widget the current step waits for: in its spotlight, without Next, and clicked. The guide
    // keeps up with what shows a moment later (the host's reload of the layers, rows a click built).
    void clickTarget(const std::function<QAbstractButton*()>& find) {
        const std::size_t step = guide().currentStepIndex();
        QAbstractButton* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                drainMainQueue();
                button = find();
                return button && button->isEnabled() && button->visibleRegion() == QRegion(button->rect()) &&
                       overlay().nextButton()->isHidden();
            },
            2000))
            << "step " << step;
        EXPECT_EQ(guide().targetRect(), QVScreenRectOfWidgetRect(*button, button->rect())) << "step " << step;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A click on the current step's target in the lanes (a keypose's diamond).
    void clickLanesTarget() {
        QVTimelineLanesView& lanes = *view->basicLanesView();
        const QVScreenRect target = guide().targetRect();
        ASSERT_FALSE(target.empty()) << "step " << guide().currentStepIndex();
        QTest::mouseClick(&lanes, Qt::LeftButton, {},
                          QVWidgetPointOfScreenPoint(lanes, {target.x + target.width / 2, target.y + target.height / 2})
                              .toPoint());
    }
    QVStaticValuesEditor* values() { return view->basicLanesView()->staticValuesEditor(); }
};

TEST_F(SkorraInspectorArrowGuideTest, WalksTheThirteenStepsOnTheInspectorAndGivesTheUsersSceneBack) {
    openShown();
    view->basicLanesView()->selectConstantCategory("Fill");  // where the user left the Values popover
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    guide().setDelayedWorkScheduler([&](std::chrono::milliseconds delay, std::function<void()> work) {
        scheduled.emplace_back(delay, std::move(work));
    });
    startFromHelp();
    // The arrow scene: no layers, the cursor tool, the guide at its first step on the overlay.
    ASSERT_TRUE(guide().active());
    EXPECT_TRUE(storedLayers().empty());
    EXPECT_EQ(uiState()["tool"], SkorraToolTag::select);
    EXPECT_EQ(plugin->guideState().runGeneration, 1);
    EXPECT_TRUE(overlay().cardVisible());
    // Step 0 waits for the Values button, shown while the guide runs though no layer has a value
    // yet; the popover shows the values a new layer starts with.
    ASSERT_TRUE(view->constantsButton()->isVisible());
    clickTarget([&] { return view->constantsButton(); });
    ASSERT_EQ(guide().currentStepIndex(), 1u);
    ASSERT_NE(values(), nullptr);
    view->basicLanesView()->closeStaticValuesPopover();  // as the user's click outside does

    // Step 1 points at the pen in the mini viewer's toolbar and waits for it.
    EXPECT_TRUE(overlay().nextButton()->isHidden());
    clickSpotlight();
    EXPECT_EQ(mini().toolbarTool(), SkorraToolTag::pen);
    EXPECT_EQ(uiState()["tool"], SkorraToolTag::pen);
    ASSERT_EQ(guide().currentStepIndex(), 2u);

    // While the line is drawn, a click off the glowing point draws nothing.
    const QVRect content = miniView().contentRectInViewPoints();
    QTest::mouseClick(&miniView(), Qt::LeftButton, {},
                      QPoint(static_cast<int>(content.x + 10), static_cast<int>(miniView().height() - content.y - 10)));
    EXPECT_EQ(guide().penPointCount(), 0);
    EXPECT_EQ(guide().currentStepIndex(), 2u);

    // Two points, then the last one again to finish the line: a new layer with two points.
    clickSpotlight();
    EXPECT_EQ(guide().penPointCount(), 1);
    ASSERT_EQ(guide().currentStepIndex(), 3u);
    clickSpotlight();
    EXPECT_EQ(guide().penPointCount(), 2);
    ASSERT_EQ(guide().currentStepIndex(), 4u);
    clickSpotlight();
    EXPECT_EQ(guide().penPointCount(), 0);
    ASSERT_EQ(guide().currentStepIndex(), 5u);
    const auto drawn = storedLayers();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].points().size(), 2u);
    EXPECT_NEAR(drawn[0].points()[0].position.x, 0.32, 0.02);
    EXPECT_NEAR(drawn[0].points()[1].position.x, 0.68, 0.02);

    // The Values popover opens by itself (on "Core", which lists nothing here, so on its first
    // category): the user opens "Stroke", picks the arrow end and animates "Draw On End", each in
    // the spotlight; the last closes the popover.
    ASSERT_TRUE(QTest::qWaitFor([&] { return values() != nullptr; }, 2000));
    clickTarget([&] { return values()->categoryPill("Stroke"); });
    ASSERT_EQ(guide().currentStepIndex(), 6u);
    clickTarget([&] { return values()->choicePill("End Marker", 1); });
    ASSERT_EQ(guide().currentStepIndex(), 7u);
    clickTarget([&] { return values()->animateButton("Draw On End"); });
    ASSERT_EQ(guide().currentStepIndex(), 8u);
    EXPECT_EQ(values(), nullptr);
    const QVTimeline line = SkorraLayerTimelineForPath(&storedLayers().at(0), SkorraPlugin::availableLanes());
    const QVLane* marker = line.laneWithKey("End Marker");
    const QVLane* drawOn = line.laneWithKey("Draw On End");
    ASSERT_TRUE(marker && drawOn);
    EXPECT_EQ(marker->keyposes.at(0).values.at(0), 1);
    EXPECT_TRUE(drawOn->enabled);

    // Step 8 waits for the In toggle under the lanes: the line's animation eases in.
    QVTimelineLanesView& lanes = *view->basicLanesView();
    clickTarget([&] { return lanes.easingPhaseToggle(0); });
    ASSERT_EQ(guide().currentStepIndex(), 9u);
    const auto drawOnEnd = [&] {
        return *SkorraLayerTimelineForPath(&storedLayers().at(0), SkorraPlugin::availableLanes()).laneWithKey("Draw On End");
    };
    EXPECT_EQ(drawOn->keyposes.at(0).outgoing->curve, 0);
    EXPECT_EQ(drawOnEnd().keyposes.at(0).outgoing->curve, 1);

    // Step 9 waits for the first keypose of "Draw On End" in the lanes, whose click opens its values.
    EXPECT_TRUE(overlay().nextButton()->isHidden());
    clickLanesTarget();
    ASSERT_EQ(guide().currentStepIndex(), 10u);

    // Step 10 points at the zero mark of the slider of "Draw On End" among the keypose's values; the
    // guide moves the slider for the user. A drag released away from the mark keeps the step; one
    // released near it snaps onto 0 and moves on.
    QVLaneValueSlider* slider = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            drainMainQueue();
            slider = lanes.valueSliderForLabel("Draw On End");
            return slider && slider->isVisible() && overlay().nextButton()->isHidden();
        },
        2000));
    const auto [low, high] = slider->range();
    const double middle = (low + high) / 2;
    EXPECT_EQ(low, 0);
    EXPECT_EQ(slider->laneValue(), high);  // the line fully drawn
    const QVScreenRect zero = guide().targetRect();
    ASSERT_FALSE(zero.empty());
    const QPointF mark = QVWidgetPointOfScreenPoint(*slider, {zero.x + zero.width / 2, zero.y + zero.height / 2});
    EXPECT_NEAR(mark.x(), slider->xForValue(0), 1);
    const auto dragKnobTo = [&](QPointF to) {
        QTest::mousePress(slider, Qt::LeftButton, {}, slider->knobRect().center());
        QTest::mouseMove(slider, to.toPoint());
        QTest::mouseRelease(slider, Qt::LeftButton, {}, to.toPoint());
    };
    dragKnobTo(QPointF(slider->xForValue(middle), mark.y()));
    ASSERT_EQ(guide().currentStepIndex(), 10u);
    EXPECT_NEAR(drawOnEnd().keyposes.at(0).values.at(0), middle, (high - low) / 100);
    EXPECT_FALSE(slider->isSliderDown());
    dragKnobTo(mark + QPointF(5, 2));
    constexpr std::size_t playStep = SkorraArrowGuide::kStepCount - 2;
    ASSERT_EQ(guide().currentStepIndex(), playStep);
    EXPECT_EQ(drawOnEnd().keyposes.at(0).values.at(0), 0);
    EXPECT_EQ(drawOnEnd().keyposes.at(1).values.at(0), high);
    EXPECT_EQ(lanes.keyposeEditor(), nullptr);  // the playback step closed the popover

    // Watching it back: the play button's press is the guide's. It lights the button at once and
    // plays the preview 1.5 s later; a second press in between asks for nothing more.
    guide().refresh();
    EXPECT_TRUE(overlay().nextButton()->isHidden());
    // The spotlight takes in the button and the host's viewer.
    const QVScreenRect button = view->guidePlayButtonScreenRect(), target = guide().targetRect();
    ASSERT_FALSE(button.empty());
    EXPECT_LE(target.x, std::min(button.x, 0.0));
    EXPECT_GE(target.x + target.width, std::max(button.x + button.width, 640.0));
    QToolButton* play = view->playButton();
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(view->showsPlaying());
    EXPECT_FALSE(view->isPlaying());
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, std::chrono::milliseconds(1500));
    EXPECT_EQ(guide().currentStepIndex(), playStep);
    scheduled[0].second();
    EXPECT_TRUE(view->isPlaying());
    ASSERT_EQ(guide().currentStepIndex(), SkorraArrowGuide::kStepCount - 1);
    // The guide is done with playback: the button stops the preview as usual, and Done ends the guide.
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(view->showsPlaying());
    guide().refresh();
    EXPECT_EQ(overlay().nextButton()->text(), "Done");
    overlay().nextButton()->click();

    // The user's layers, selection and tool are back; the drawn line is gone.
    EXPECT_FALSE(guide().active());
    EXPECT_FALSE(overlay().cardVisible());
    EXPECT_EQ(layerIDs(storedLayers()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(view->selectedLayerID(), "b");
    EXPECT_EQ(uiState()["tool"], SkorraToolTag::rectangle);
    EXPECT_FALSE(plugin->guideState().sceneActive);
    EXPECT_EQ(view->basicLanesView()->rememberedConstantCategory(), "Fill");
    // The help panel the guide was started from comes back on the next turn, the guide marked
    // completed; it stays marked in the help of the instance's next inspector.
    EXPECT_FALSE(view->helpPanelOpen());
    drainMainQueue();
    EXPECT_TRUE(view->helpPanelOpen());
    EXPECT_TRUE(arrowInHelp().completed());
    open();
    EXPECT_TRUE(arrowInHelp().completed());
}

// The guide holds the play state from its start: a preview the user left playing (round and
// round with the loop on) stops, so the playhead stays where the guide puts it and the guide's
// own playback step plays the preview rather than stopping it.
TEST_F(SkorraInspectorArrowGuideTest, APreviewPlayingWhenTheGuideStartsStops) {
    openShown();
    view->setLoopEnabled(true);
    view->togglePlayback();
    ASSERT_TRUE(view->isPlaying());
    view->runArrowGuide();
    ASSERT_TRUE(guide().active());
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(view->showsPlaying());
    EXPECT_EQ(view->editFraction(), 0);
}

TEST_F(SkorraInspectorArrowGuideTest, AGuideLeftBeforeItsEndIsNotMarkedCompleted) {
    openShown();
    startFromHelp();
    overlay().skipButton()->click();
    EXPECT_FALSE(guide().active());
    EXPECT_FALSE(arrowInHelp().completed());
    // The mark was the run's: a kit tour completed later does not set it.
    EXPECT_FALSE(view->onGuideCompleted);
}

// A detached copy runs no arrow guide; its help's start leaves no mark behind for a kit tour
// completed there later to set.
TEST_F(SkorraInspectorArrowGuideTest, TheArrowGuideAskedOfADetachedCopyLeavesNoMarkBehind) {
    openShown();
    view->setDetachedCopy(true);
    startFromHelp();
    EXPECT_FALSE(guide().active());
    EXPECT_FALSE(view->onGuideCompleted);
}

TEST_F(SkorraInspectorArrowGuideTest, ClosingTheKeyposeValuesAtTheSliderStepEndsTheGuide) {
    openShown();
    view->runArrowGuide();
    // The Values button, the pen and the line; then Stroke, the arrow end, animating Draw On End,
    // easing in and its first keypose.
    clickTarget([&] { return view->constantsButton(); });
    view->basicLanesView()->closeStaticValuesPopover();
    for (int click = 0; click < 4; ++click) clickSpotlight();
    ASSERT_TRUE(QTest::qWaitFor([&] { return values() != nullptr; }, 2000));
    clickTarget([&] { return values()->categoryPill("Stroke"); });
    clickTarget([&] { return values()->choicePill("End Marker", 1); });
    clickTarget([&] { return values()->animateButton("Draw On End"); });
    clickTarget([&] { return view->basicLanesView()->easingPhaseToggle(0); });
    clickLanesTarget();
    ASSERT_EQ(guide().currentStepIndex(), 10u);
    ASSERT_NE(view->basicLanesView()->valueSliderForLabel("Draw On End"), nullptr);
    // The slider step has nothing left to point at: the guide ends and the user's layers are back.
    view->basicLanesView()->closeKeyposePopover();  // as a click outside it does
    EXPECT_FALSE(guide().active());
    EXPECT_FALSE(overlay().cardVisible());
    EXPECT_EQ(layerIDs(storedLayers()), (std::vector<std::string>{"a", "b"}));
    drainMainQueue();
}

TEST_F(SkorraInspectorArrowGuideTest, ARunStartingBeforeTheLastRunsHelpCameBackKeepsTheHelpClosed) {
    openShown();
    view->openHelpPanel();
    ASSERT_TRUE(view->helpPanelOpen());
    // A kit tour closes the help; it ends, and before the help comes back the arrow guide starts.
    view->startTimingGuide(QVTimingGuideKind::basicTiming);
    EXPECT_FALSE(view->helpPanelOpen());
    view->endTimingGuide();
    view->runArrowGuide();
    EXPECT_EQ(plugin->guideState().runGeneration, 2);
    drainMainQueue();
    EXPECT_FALSE(view->helpPanelOpen());
    // The arrow guide's Skip ends it: the user's layers are back and so is the help.
    overlay().skipButton()->click();
    EXPECT_FALSE(guide().active());
    EXPECT_EQ(layerIDs(storedLayers()), (std::vector<std::string>{"a", "b"}));
    drainMainQueue();
    EXPECT_TRUE(view->helpPanelOpen());
}

TEST_F(SkorraInspectorArrowGuideTest, GuidesFindTheHelpButtonWhileThePluginLives) {
    openShown();
    const QToolButton* help = view->helpButton();
    EXPECT_EQ(view->guideHelpButtonScreenRect(), QRect(help->mapToGlobal(QPoint(0, 0)), help->size()));
    EXPECT_FALSE(view->guideHelpButtonScreenRect().isEmpty());
    plugin.reset();
    EXPECT_TRUE(view->guideHelpButtonScreenRect().isEmpty());
}

TEST_F(SkorraInspectorArrowGuideTest, ClosingTheInspectorDuringTheGuideGivesTheUsersLayersBack) {
    openShown();
    view->runArrowGuide();
    ASSERT_TRUE(storedLayers().empty());
    view.reset();
    EXPECT_EQ(layerIDs(storedLayers()), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(plugin->guideState().sceneActive);
    drainMainQueue();  // the help's return finds no inspector
}

}  // namespace
}  // namespace vantrel
