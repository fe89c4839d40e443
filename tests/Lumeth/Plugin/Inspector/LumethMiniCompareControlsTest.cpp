/*
 * Exercises the compare chip on the mini viewer: its Before, split and show-selection buttons,
 * their keys, and the per-host instance state behind them. A test gives the lanes view a shader,
 * installs the chip and usually publishes a frame, since comparing needs one. It then drives the
 * controls by clicks, key events or notifications. Results are read back from the viewer, from the
 * shared state and from the counters that the fixture's callbacks fill. Widgets, controls and
 * state refer to one another, so the fixture also fixes the order in which they are set up and
 * torn down.
 */
#include "Lumeth/Plugin/Inspector/LumethMiniCompareControls.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Platform/UI/Palette.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVMiniViewerFeed.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

constexpr const char* kSelectionShader = R"(// #template filter
// #bool preview=selection default=0
uniform bool uShowMask;
void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }
)";
// Carries the same preview=selection hint as the shader above, but the uniform after it is a
// float. The hint needs a bool uniform to yield a button.
constexpr const char* kFloatAfterSelectionShader = R"(// #template filter
// #bool preview=selection default=0
uniform float uShowMask;
void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }
)";
constexpr const char* kPlainFilter = "// #template filter\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";

// A window holding a lanes view with the shader and a mini viewer; the chip goes on the viewer.
class LumethMiniCompareControlsTest : public ::testing::Test {
protected:
    // The application has to exist before the first QWidget is made. The lanes view, viewer and
    // field are children of the window, which deletes them, so the fixture keeps plain pointers to
    // them.
    LumethMiniCompareControlsTest() {
        testing::qtTestApplication();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        lanes = new QVTimelineLanesView(window.get());
        mini = new QVMiniViewerView(nullptr, window.get());
        field = new QLineEdit(window.get());
        column->addWidget(mini);
        column->addWidget(lanes);
        column->addWidget(field);
        mini->setRenderer(std::make_shared<QVMiniViewerRenderer>());
        window->resize(300, 300);
        controls = std::make_unique<LumethMiniCompareControls>(lanes, &host);
        controls->onSelectionChanged = [this](bool active) { selectionChanges.push_back(active); };
        auto& center = NotificationCenter::defaultCenter();
        observing = NotificationObservation(center, center.addObserver(kLumethCompareStateDidChangeNotification, nullptr,
                                                                       [this](const Notification&) { ++posted; }));
        lanes->onBoundaryPreviewNeedsRender = [this] { ++renders; };
        QVInstanceStateEnsureForAPI(&host);
    }
    // The controls go first, while the widgets they were given and the host's instance state still
    // exist. The members would otherwise be destroyed only after this body, when the state is
    // already removed.
    ~LumethMiniCompareControlsTest() override {
        controls.reset();
        QVInstanceStateRemoveForAPI(&host);
    }

    // Replaces the whole timeline by one code lane. The fixture then calls timelineDidChange
    // itself, which makes the controls look at the new shader and refresh their buttons.
    void setShader(const char* source) {
        QVLane code = QVLane::laneWithKey("Lumeth", "Lumeth");
        code.valueType = kQVValueTypeCode;
        code.codeString = source;
        QVTimeline timeline;
        timeline.lanes = {code};
        lanes->setTimeline(timeline);
        controls->timelineDidChange();
    }
    // Gives the viewer a frame, so it can compare.
    void feedFrame() {
        // A frame of 4 by 2 pixels at four bytes each, so 32 bytes, all 200. The content does not
        // matter; having a frame is what makes compareAvailable true.
        QVMiniViewerFrame frame{4, 2, 0, std::vector<std::uint8_t>(4 * 2 * 4, 200)};
        const auto descriptor = folder.path() / "feed.json";
        ASSERT_TRUE(QVMiniViewerFeedPublish(descriptor, frame));
        mini->setDescriptorPath(descriptor);
        mini->renderIfNeeded();
        ASSERT_TRUE(mini->compareAvailable());
    }
    // The window is shown before the chip goes in because the shortcut handler refuses keys while
    // its surface is hidden, as the key test checks at its end.
    void install() {
        window->show();
        controls->installInMini(mini, window.get());
    }
    // Hands the event straight to the shortcut handler instead of through Qt's delivery, so the
    // result tells whether the controls claimed the key. Key codes for letters equal their capital
    // letter, hence the lower-casing for the text.
    bool key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QEvent::Type type = QEvent::KeyPress,
             bool repeat = false) {
        QKeyEvent event(type, code, modifiers, QString(QChar(code)).toLower(), repeat);
        return controls->handleShortcutEvent(event);
    }
    std::shared_ptr<QVInstanceState> state() { return QVInstanceStateForAPI(&host); }

    FxInMemoryHost host;
    testing::TemporaryFolder folder;
    std::unique_ptr<QWidget> window;
    QVTimelineLanesView* lanes = nullptr;
    QVMiniViewerView* mini = nullptr;
    QLineEdit* field = nullptr;
    std::unique_ptr<LumethMiniCompareControls> controls;
    std::vector<bool> selectionChanges;
    int posted = 0;
    int renders = 0;
    // Declared last and so destroyed first: its callback writes to posted through the fixture,
    // which must still be whole at that time.
    NotificationObservation observing;
};

TEST_F(LumethMiniCompareControlsTest, TheChipShowsTheButtonsThatCanWork) {
    setShader(kPlainFilter);
    install();
    ASSERT_NE(controls->chip(), nullptr);
    EXPECT_TRUE(controls->chip()->isHidden());  // nothing to compare, no selection toggle

    setShader(kSelectionShader);
    EXPECT_FALSE(controls->chip()->isHidden());
    // One visible button: 27 for its slot plus 7 for the chip, so 34. With three buttons the same
    // sum below gives 88.
    EXPECT_EQ(controls->chip()->width(), 34);
    EXPECT_TRUE(controls->beforeButton()->isHidden());
    EXPECT_FALSE(controls->selectionButton()->isHidden());

    feedFrame();
    EXPECT_FALSE(controls->beforeButton()->isHidden());
    EXPECT_EQ(controls->chip()->width(), 3 * 27 + 7);
    EXPECT_EQ(controls->chip()->geometry().topLeft(), QPoint(4, 4));
    // Split is one slot of 27 further right than a button starting at 8, which gives 35.
    EXPECT_EQ(controls->splitButton()->geometry(), QRect(35, 2, 18, 18));
    EXPECT_EQ(controls->splitButton()->toolTip(),
              "Show the graded frame beside the original. Drag the divider in the preview to move the split. (S)");

    setShader(kFloatAfterSelectionShader);
    EXPECT_TRUE(controls->selectionButton()->isHidden());
}

TEST_F(LumethMiniCompareControlsTest, SwitchesGoToTheSharedStateAndAreAnnounced) {
    setShader(kSelectionShader);
    install();
    feedFrame();
    controls->splitButton()->click();
    EXPECT_TRUE(mini->compareSplitEnabled());
    EXPECT_TRUE(state()->boolValue(kLumethCompareSplitEnabledKey));
    // One click gives one notification and one render request; a second of either would mean that
    // the controls react to their own announcement.
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(renders, 1);

    controls->selectionButton()->click();
    EXPECT_TRUE(controls->showSelectionActive());
    EXPECT_TRUE(state()->boolValue(kLumethCompareSelectionKey));
    EXPECT_EQ(selectionChanges, std::vector<bool>{true});

    // Held with the mouse, Before bypasses until released.
    controls->beforeButton()->onHoldChanged(true);
    EXPECT_TRUE(mini->compareBypassing());
    EXPECT_TRUE(state()->boolValue(kLumethCompareBypassingKey));
    controls->beforeButton()->onHoldChanged(false);
    EXPECT_FALSE(state()->boolValue(kLumethCompareBypassingKey));

    // A shader without the toggle switches show-selection off at the next refresh.
    setShader(kPlainFilter);
    // The plain filter has no toggle, so the refresh inside setShader must clear the stored switch
    // too and report the change, which adds the false to selectionChanges.
    EXPECT_FALSE(controls->showSelectionActive());
    EXPECT_FALSE(state()->boolValue(kLumethCompareSelectionKey));
    EXPECT_EQ(selectionChanges, (std::vector<bool>{true, false}));
}

TEST_F(LumethMiniCompareControlsTest, AnotherViewsChangeShowsUpHere) {
    setShader(kSelectionShader);
    install();
    feedFrame();
    // Plays the part of another view on the same host: the values go into the shared state
    // directly, and a single notification makes the controls take over all three.
    state()->setValue(kLumethCompareSplitEnabledKey, true);
    state()->setValue(kLumethCompareSplitFractionKey, 0.3);
    state()->setValue(kLumethCompareSelectionKey, true);
    NotificationCenter::defaultCenter().post(Notification{kLumethCompareStateDidChangeNotification, nullptr, {}});
    EXPECT_TRUE(mini->compareSplitEnabled());
    EXPECT_DOUBLE_EQ(mini->compareSplitFraction(), 0.3);
    EXPECT_TRUE(controls->showSelectionActive());
    EXPECT_EQ(selectionChanges, std::vector<bool>{true});
}

TEST_F(LumethMiniCompareControlsTest, KeysWorkTheButtonsOnlyWhenTheyMay) {
    setShader(kSelectionShader);
    install();
    feedFrame();
    // B holds the bypass until released; an auto-repeated S does not toggle again.
    EXPECT_TRUE(key(Qt::Key_B));
    EXPECT_TRUE(mini->compareBypassing());
    EXPECT_TRUE(key(Qt::Key_B, Qt::NoModifier, QEvent::KeyRelease));
    EXPECT_FALSE(mini->compareBypassing());
    EXPECT_TRUE(key(Qt::Key_S));
    // The repeat is claimed, so it goes nowhere else, but it must not act: a second toggle would
    // have turned the split off again.
    EXPECT_TRUE(key(Qt::Key_S, Qt::NoModifier, QEvent::KeyPress, true));
    EXPECT_TRUE(mini->compareSplitEnabled());
    EXPECT_FALSE(key(Qt::Key_X));

    // From here on M is refused for one reason at a time: a modifier, the suppression hook, text
    // being edited, then a hidden button. The hook is cleared again so that it cannot hide the
    // later reasons.
    EXPECT_FALSE(key(Qt::Key_M, Qt::ShiftModifier));
    controls->shortcutsSuppressed = [] { return true; };
    EXPECT_FALSE(key(Qt::Key_M));
    controls->shortcutsSuppressed = nullptr;
    window->activateWindow();
    field->setFocus();
    QApplication::processEvents();
    // Whether the field really gets the focus depends on the platform activating the window, so
    // this refusal is checked only when editing is detected.
    if (LumethTextEditingInProgress()) {
        EXPECT_FALSE(key(Qt::Key_M));
    }
    field->clearFocus();
    setShader(kPlainFilter);  // the selection button hides
    EXPECT_FALSE(key(Qt::Key_M));
    window->hide();  // the surface left the screen
    EXPECT_FALSE(key(Qt::Key_S));
    EXPECT_TRUE(mini->compareSplitEnabled());
}

TEST_F(LumethMiniCompareControlsTest, LosingFocusReleasesAKeyHeldBypass) {
    setShader(kPlainFilter);
    install();
    feedFrame();
    EXPECT_TRUE(key(Qt::Key_B));
    EXPECT_TRUE(state()->boolValue(kLumethCompareBypassingKey));
    // Emits the signal by hand instead of leaving the application. A key release may go to another
    // application after a switch, so the controls have to end the hold themselves.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(state()->boolValue(kLumethCompareBypassingKey));
    EXPECT_FALSE(mini->compareBypassing());
}

TEST_F(LumethMiniCompareControlsTest, TeardownKeepsTheSharedState) {
    setShader(kSelectionShader);
    install();
    feedFrame();
    controls->splitButton()->click();
    controls->selectionButton()->click();
    // Closing some other popover leaves the chip.
    QWidget elsewhere;
    // The notification names a content view that does not hold the chip, so the controls must
    // compare the views and not react to every popover that closes.
    NotificationCenter::defaultCenter().post(Notification{
        kQVStaticValuesPopoverDidCloseNotification, lanes, {{"contentView", static_cast<QWidget*>(&elsewhere)}}});
    EXPECT_NE(controls->chip(), nullptr);
    controls->teardown();
    EXPECT_EQ(controls->chip(), nullptr);
    EXPECT_TRUE(state()->boolValue(kLumethCompareSplitEnabledKey));
    // Only the local switch goes off. The stored one has to survive, or the installation below
    // could not bring show-selection back.
    EXPECT_FALSE(controls->showSelectionActive());
    // The next viewer starts from the stored switches.
    controls->installInMini(mini, window.get());
    EXPECT_TRUE(mini->compareSplitEnabled());
    EXPECT_TRUE(controls->showSelectionActive());
}

}  // namespace
}  // namespace vantrel
