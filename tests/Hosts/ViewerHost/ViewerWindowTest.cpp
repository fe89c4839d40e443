// The viewer host on the offscreen platform: loading the plug-ins, scrubbing, undo and redo,
// events reaching a plug-in's on-screen control, and the inspector view placed at its size.
#include "Hosts/ViewerHost/ViewerWindow.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <map>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Hosts/Screenshots/LumethControlsScene.hpp"
#include "Hosts/ViewerHost/ViewerCanvas.hpp"
#include "Hosts/ViewerHost/ViewerCommandLine.hpp"
#include "Hosts/ViewerHost/ViewerInspector.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerTimeBar.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/MainQueueBridge.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

constexpr FxParameterID kTestCenterID = 4;

// `timeline`, when given, is the shader plug-in's timeline JSON that the instance starts with.
std::unique_ptr<ViewerWindow> openWindow(const char* plugin, std::optional<std::filesystem::path> views = {},
                                         const nlohmann::json& timeline = nullptr) {
    testing::qtTestApplication();
    ViewerSession::Options options;
    options.plugin = plugin;
    options.viewModule = std::move(views);
    options.settings.width = 320;
    options.settings.height = 180;
    options.settings.frameRate = 24;
    options.settings.durationSeconds = 2;
    auto session = std::make_unique<ViewerSession>(std::move(options));
    if (!timeline.is_null()) session->parameters().hostSetValue(kQVTimelineParameterID, timeline.dump());
    auto window = std::make_unique<ViewerWindow>(std::move(session));
    window->resize(1000, 560);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Frames render off the main thread; the tests look at them once they show.
    EXPECT_TRUE(window->waitForFrame(std::chrono::seconds(30)));
    return window;
}

FxPoint centerOf(ViewerWindow& window) {
    return window.session().parameters().pointValue(kTestCenterID, window.session().time()).value_or(FxPoint{-1, -1});
}

// The widget position of an object point of the frame.
QPoint widgetPoint(ViewerCanvas& canvas, double x, double y) {
    const QRectF frame = canvas.frameRect();
    return QPointF(frame.left() + x * frame.width(), frame.bottom() - y * frame.height()).toPoint();
}

TEST(ViewerWindow, LoadsTheShaderPlugInAndScrubsTime) {
    MainQueueBridge bridge;
    auto window = openWindow(LUMETH_PLUGIN_MODULE);
    EXPECT_TRUE(window->canvas()->errorText().isEmpty()) << window->canvas()->errorText().toStdString();
    EXPECT_EQ(window->renderCount(), 1);
    EXPECT_EQ(window->session().frameCount(), 48);
    EXPECT_FALSE(window->inspector()->hasPluginView());

    // Dragging the scrubber moves the playhead and renders that frame.
    window->timeBar()->scrubber()->setValue(30);
    EXPECT_TRUE(window->waitForFrame(std::chrono::seconds(30)));
    EXPECT_EQ(window->session().frame(), 30);
    EXPECT_EQ(window->session().time(), FxTime::fromSeconds(1.25, 24000));
    // The plug-in's views read the same playhead through the host's playhead interface.
    EXPECT_EQ(window->session().parameters().playheadTime(), window->session().time());
    EXPECT_EQ(window->timeBar()->timecodeLabel()->text(), "00:00:01:06");
    EXPECT_EQ(window->renderCount(), 2);
    EXPECT_TRUE(window->canvas()->errorText().isEmpty());
    // Past the end stays on the last frame; the arrow keys step.
    window->setFrame(500);
    EXPECT_EQ(window->session().frame(), 47);
    EXPECT_EQ(window->timeBar()->scrubber()->value(), 47);
    window->canvas()->setFocus();
    QTest::keyClick(window->canvas(), Qt::Key_Left);
    EXPECT_EQ(window->session().frame(), 46);
}

TEST(ViewerWindow, AnUndoableParameterChangeRendersAndUndoes) {
    MainQueueBridge bridge;
    auto window = openWindow(LUMETH_PLUGIN_MODULE);
    FxInMemoryHost& parameters = window->session().parameters();
    const std::string before = parameters.customStringValue(201, FxTime::zero()).value_or("");
    const int renders = window->renderCount();

    // As a plug-in writes: inside one action.
    int owner = 0;
    ASSERT_TRUE(parameters.startAction(&owner, std::string("Loop")));
    ASSERT_TRUE(parameters.setCustomStringValue(201, R"({"loopEnabled":true})", FxTime::zero()));
    parameters.endAction(&owner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->renderCount() > renders && !window->framePending(); }, 30000));
    EXPECT_TRUE(window->undoButton()->isEnabled());
    EXPECT_FALSE(window->redoButton()->isEnabled());

    window->undoButton()->click();
    EXPECT_EQ(parameters.customStringValue(201, FxTime::zero()), before);
    EXPECT_TRUE(window->redoButton()->isEnabled());
    window->redoButton()->click();
    EXPECT_EQ(parameters.customStringValue(201, FxTime::zero()), R"({"loopEnabled":true})");
    EXPECT_TRUE(window->canvas()->errorText().isEmpty());
}

TEST(ViewerWindow, LoadsTheDrawingPlugIn) {
    MainQueueBridge bridge;
    auto window = openWindow(SKORRA_PLUGIN_MODULE);
    EXPECT_TRUE(window->canvas()->errorText().isEmpty()) << window->canvas()->errorText().toStdString();
    window->setFrame(12);
    EXPECT_TRUE(window->waitForFrame(std::chrono::seconds(30)));
    EXPECT_TRUE(window->canvas()->errorText().isEmpty());
    EXPECT_EQ(window->inspector()->customView()->objectName(), "InspectorPlaceholder");
}

// The drawing plug-in's pen shows its own pointer over the viewer, and the other tools theirs.
TEST(ViewerWindow, ThePenShowsItsOwnPointerOverTheFrame) {
    MainQueueBridge bridge;
    auto window = openWindow(SKORRA_PLUGIN_MODULE);
    ViewerCanvas& canvas = *window->canvas();
    ASSERT_NE(window->session().onScreenControl(), nullptr);
    FxInMemoryHost& parameters = window->session().parameters();
    const auto chooseTool = [&](int tool) {
        int owner = 0;
        ASSERT_TRUE(parameters.startAction(&owner, std::string("Tool")));
        ASSERT_TRUE(parameters.setCustomStringValue(201, nlohmann::json{{"tool", tool}}.dump(), FxTime::zero()));
        parameters.endAction(&owner);
        QTest::qWait(20);
    };
    chooseTool(102);
    QTest::mouseMove(&canvas, widgetPoint(canvas, 0.5, 0.5));
    EXPECT_EQ(canvas.cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(canvas.cursor().pixmap().isNull());
    chooseTool(103);  // the rectangle
    QTest::mouseMove(&canvas, widgetPoint(canvas, 0.4, 0.4));
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
}

// The drawing plug-in's toolbar, centred 30 points below the viewer's top, names the button under
// the pointer; elsewhere the viewer shows no tooltip.
TEST(ViewerWindow, TheControlsToolbarNamesTheButtonUnderThePointer) {
    MainQueueBridge bridge;
    auto window = openWindow(SKORRA_PLUGIN_MODULE);
    ViewerCanvas& canvas = *window->canvas();
    ASSERT_NE(window->session().onScreenControl(), nullptr);
    std::map<std::int32_t, QString> tips;
    for (int x = canvas.width() / 2 - 260; x <= canvas.width() / 2 + 260; x += 3) {
        QTest::mouseMove(&canvas, QPoint(x, 30));
        if (canvas.hoveredPart() > 0) tips[canvas.hoveredPart()] = canvas.toolTip();
    }
    EXPECT_EQ(tips[102], "Pen tool");
    EXPECT_EQ(tips[110], "Show grid");
    // Off the centre: the next test's first move goes there, and a move to where the pointer is
    // already reaches no widget.
    QTest::mouseMove(&canvas, widgetPoint(canvas, 0.3, 0.6));
    EXPECT_EQ(canvas.toolTip(), "");
}

// The shader inspector of a new instance (no stored timeline to tell its mini viewer the clip's
// length) shows the clip processed from the window's first render: the render feeds only a mini
// viewer that asked for frames, and the host renders before the inspector is first drawn.
TEST(ViewerWindow, TheShaderInspectorsMiniViewerShowsTheFirstRender) {
    MainQueueBridge bridge;
    UserDefaults::standard().set("LumethIntroSeen", true);  // the tour would write parameters, hence render again
    auto window = openWindow(LUMETH_PLUGIN_MODULE, std::filesystem::path(LUMETH_VIEWS_MODULE));
    // The view comes from the plug-in's view module, so it is found by name.
    QWidget* mini = window->findChild<QWidget*>("QVMiniViewerView");
    ASSERT_NE(mini, nullptr);
    // Above the placeholder's centred "Waiting for the clip" line, only the view's background shows.
    const QColor background(0x1c, 0x1c, 0x1e);
    const auto shown = [mini] { return mini->grab().toImage().pixelColor(mini->width() / 2, mini->height() / 4); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() != background; }, 3000)) << "the mini viewer still waits";
}

// The colour of the frame at a point given as fractions of a picture fitted and centred in
// `widget` (of the frame's size), read from what the widget shows.
QColor shownColor(QWidget& widget, QSizeF frame, double x, double y) {
    const double scale = std::min(widget.width() / frame.width(), widget.height() / frame.height());
    const QSizeF fitted = frame * scale;
    const QPointF origin((widget.width() - fitted.width()) / 2, (widget.height() - fitted.height()) / 2);
    return widget.grab().toImage().pixelColor(
        QPointF(origin.x() + x * fitted.width(), origin.y() + y * fitted.height()).toPoint());
}

bool nearColor(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A new shader instance animates its default shader in time: the inspector's mini viewer follows
// the host's playhead (the plug-in's main-thread work runs on the host's main thread), so it shows
// the frame the viewer shows.
TEST(ViewerWindow, TheShaderInspectorsMiniViewerShowsTheViewersFrame) {
    MainQueueBridge bridge;
    UserDefaults::standard().set("LumethIntroSeen", true);
    auto window = openWindow(LUMETH_PLUGIN_MODULE, std::filesystem::path(LUMETH_VIEWS_MODULE));
    QWidget* mini = window->findChild<QWidget*>("QVMiniViewerView");
    ASSERT_NE(mini, nullptr);
    const QSizeF frame(320, 180);
    for (const int at : {36, 12}) {
        window->setFrame(at);
        ASSERT_TRUE(window->waitForFrame(std::chrono::seconds(30)));
        ViewerCanvas& canvas = *window->canvas();
        const QRectF shown = canvas.frameRect();
        // Away from the on-screen control in the middle and the compare chip at the top left.
        const QColor viewer = canvas.grab().toImage().pixelColor(
            QPointF(shown.left() + 0.8 * shown.width(), shown.top() + 0.7 * shown.height()).toPoint());
        QColor previewed;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                previewed = shownColor(*mini, frame, 0.8, 0.7);
                return nearColor(previewed, viewer, 12);
            },
            3000))
            << "frame " << at << ": viewer " << viewer.name().toStdString() << ", mini viewer "
            << previewed.name().toStdString();
    }
}

TEST(ViewerWindow, PlacesThePlugInsInspectorViewAtItsSize) {
    auto window = openWindow(VANTREL_FX_TEST_PLUGIN, std::filesystem::path(VANTREL_FX_TEST_PLUGIN_VIEWS));
    ASSERT_TRUE(window->inspector()->hasPluginView());
    QWidget* view = window->inspector()->customView();
    EXPECT_EQ(view->objectName(), "TestInspectorView");
    EXPECT_EQ(view->size(), QSize(280, 140));
    EXPECT_EQ(view->parentWidget(), window->inspector());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(window->inspector()->valueText(kTestCenterID), "0.5, 0.5");
}

// Opened the way fxviewer opens a plug-in named alone on its command line: with the inspector of
// the view module beside it, not the host's placeholder.
TEST(ViewerWindow, OpensThePlugInsOwnInspectorFromTheModuleBesideIt) {
    MainQueueBridge bridge;
    UserDefaults::standard().set("LumethIntroSeen", true);
    for (const auto& [plugin, viewName] : {std::pair{LUMETH_PLUGIN_MODULE, "LumethInspectorView"},
                                           std::pair{SKORRA_PLUGIN_MODULE, "SkorraInspectorView"}}) {
        SCOPED_TRACE(plugin);
        const auto line = parseViewerCommandLine({plugin});
        ASSERT_EQ(line.outcome, ViewerCommandLine::Outcome::open);
        auto window = openWindow(plugin, line.options.viewModule);
        ASSERT_TRUE(window->inspector()->hasPluginView());
        QWidget* view = window->inspector()->customView();
        EXPECT_TRUE(view->objectName() == viewName || view->findChild<QWidget*>(viewName) != nullptr)
            << view->objectName().toStdString();
    }
}

// The Values button of a shader that offers a colour surface opens its values with two panels
// beside them, the shader browser and the grading panel: side by side, neither over the other.
TEST(ViewerWindow, TheShaderBrowserAndTheGradingPanelOpenSideBySide) {
    MainQueueBridge bridge;
    UserDefaults::standard().set("LumethIntroSeen", true);
    UserDefaults::standard().remove("lumeth.gradingPanel.origin");  // no place the user chose
    auto window = openWindow(LUMETH_PLUGIN_MODULE, std::filesystem::path(LUMETH_VIEWS_MODULE), lumethGradingTimeline());
    auto* values = window->findChild<QAbstractButton*>("QVConstantsButton");
    ASSERT_NE(values, nullptr);
    QTest::mouseClick(values, Qt::LeftButton);
    // The panels come from the plug-in's view module, so they are found by name.
    const auto shown = [](const char* name) -> QWidget* {
        for (QWidget* panel : QApplication::topLevelWidgets()) {
            if (panel->objectName() == name && panel->isVisible()) return panel;
        }
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("BrowserCompanionPanel") && shown("QVFloatingPanel"); }, 3000));
    const QRect browser = shown("BrowserCompanionPanel")->frameGeometry();
    const QRect grading = shown("QVFloatingPanel")->frameGeometry();
    EXPECT_FALSE(browser.intersects(grading)) << "browser " << browser.x() << "," << browser.y() << " "
                                              << browser.width() << "x" << browser.height() << ", grading panel "
                                              << grading.x() << "," << grading.y();
}

TEST(ViewerWindow, RefusesAViewModuleThatIsNotOne) {
    testing::qtTestApplication();
    ViewerSession::Options options;
    options.plugin = VANTREL_FX_TEST_PLUGIN;
    options.viewModule = VANTREL_FX_TEST_PLUGIN;  // a render module has no view entry
    EXPECT_THROW(ViewerSession{options}, FxHostError);
}

TEST(ViewerWindow, ReportsItsZoomToTheControls) {
    auto window = openWindow(VANTREL_FX_TEST_PLUGIN);
    ViewerOSCHost& host = window->session().oscHost();
    // Fitted: the 320-pixel frame fills the canvas width less its margins.
    const double fitted = host.canvasZoom();
    EXPECT_GT(fitted, 100);
    window->zoomMenu()->setCurrentIndex(window->zoomMenu()->findText("100%"));
    EXPECT_NEAR(host.canvasZoom(), 100, 1e-9);
    double width = 0, height = 0;
    host.objectSize(width, height);
    EXPECT_EQ(width, 320);
    // The knob still sits on the frame's centre, wherever the frame now is.
    double x = 0, y = 0;
    host.convertPoint(FxDrawingCoordinates::object, 0.5, 0.5, FxDrawingCoordinates::canvas, x, y);
    EXPECT_EQ(window->session().onScreenControl()->hitTestOSC(x, y, window->session().time()), 1);
    window->zoomMenu()->setCurrentIndex(0);
    EXPECT_NEAR(host.canvasZoom(), fitted, 1e-9);
}

TEST(ViewerWindow, MouseAndKeysReachThePlugInsControl) {
    auto window = openWindow(VANTREL_FX_TEST_PLUGIN);
    ViewerCanvas& canvas = *window->canvas();
    ASSERT_NE(window->session().onScreenControl(), nullptr);
    QTest::qWait(20);
    EXPECT_GT(canvas.lastControlDrawCount(), 0);  // the knob is drawn over the frame

    // Hovering the knob in the middle of the frame lights it; away from it nothing.
    QTest::mouseMove(&canvas, widgetPoint(canvas, 0.5, 0.5));
    EXPECT_EQ(canvas.hoveredPart(), 1);
    QTest::mouseMove(&canvas, widgetPoint(canvas, 0.1, 0.1));
    EXPECT_EQ(canvas.hoveredPart(), 0);

    // A drag moves the centre by the pointer's move in the frame, as one undo step.
    const QPoint start = widgetPoint(canvas, 0.5, 0.5);
    const QPoint end = widgetPoint(canvas, 0.75, 0.25);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, start);
    EXPECT_EQ(canvas.activePart(), 1);
    QTest::mouseMove(&canvas, (start + end) / 2);
    QTest::mouseMove(&canvas, end);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, end);
    FxPoint moved = centerOf(*window);
    const double pixel = 1.0 / canvas.frameRect().width();
    EXPECT_NEAR(moved.x, 0.75, 2 * pixel);
    EXPECT_NEAR(moved.y, 0.25, 2 * pixel);
    EXPECT_EQ(window->session().parameters().undoNames(), std::vector<std::string>{"Move Center"});

    // The R key is the control's: it puts the centre back, as its own step.
    canvas.setFocus();
    QTest::keyClick(&canvas, Qt::Key_R);
    EXPECT_EQ(centerOf(*window), (FxPoint{0.5, 0.5}));
    window->undo();
    EXPECT_NEAR(centerOf(*window).x, moved.x, 1e-12);
    window->undo();
    EXPECT_EQ(centerOf(*window), (FxPoint{0.5, 0.5}));
    window->redo();
    EXPECT_NEAR(centerOf(*window).x, moved.x, 1e-12);
    // A press away from the knob moves nothing.
    QTest::mousePress(&canvas, Qt::LeftButton, {}, widgetPoint(canvas, 0.1, 0.9));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, widgetPoint(canvas, 0.2, 0.9));
    EXPECT_NEAR(centerOf(*window).x, moved.x, 1e-12);
}

// The frame of the controls scene follows the lanes its handles show: the glow sits inside the
// ring, the box's tint inside the box, and moving them moves both.
TEST(ViewerSession, TheControlsSceneFrameFollowsItsLanes) {
    testing::qtTestApplication();
    ViewerSession::Options options;
    options.plugin = LUMETH_PLUGIN_MODULE;
    options.settings.width = 320;
    options.settings.height = 180;
    options.settings.durationSeconds = 1;
    ViewerSession session(std::move(options));
    struct Channels {
        int r, g, b;
    };
    // Object fractions from the bottom-left; the image holds the top row first.
    auto at = [](const FxHostImage& image, double x, double y) {
        const auto column = static_cast<std::size_t>(x * image.width);
        const auto row = static_cast<std::size_t>((1.0 - y) * image.height);
        const std::uint8_t* p = &image.rgba[(row * image.width + column) * 4];
        return Channels{p[0], p[1], p[2]};
    };
    LumethControlsSceneValues moved;
    moved.center[0] = 0.7;
    moved.center[1] = 0.3;
    moved.box[0] = 0.25;
    moved.box[1] = 0.75;
    moved.half = 0.05;
    for (const LumethControlsSceneValues& values : {LumethControlsSceneValues{}, moved}) {
        ASSERT_TRUE(session.parameters().hostSetValue(kQVTimelineParameterID, lumethControlsTimeline(values).dump()));
        const FxHostImage image = session.renderCurrentFrame();
        const Channels background = at(image, 0.02, 0.02);
        const Channels glow = at(image, values.center[0], values.center[1]);
        const Channels box = at(image, values.box[0], values.box[1]);
        // Past the ring and past the box, the plain background.
        const Channels outside = at(image, values.center[0], values.center[1] + values.radius + 0.05);
        const Channels beside = at(image, values.box[0] + 2 * values.half, values.box[1]);
        EXPECT_GT(glow.g, background.g + 100) << "at " << values.center[0] << ", " << values.center[1];
        EXPECT_GT(box.r, background.r + 40) << "at " << values.box[0] << ", " << values.box[1];
        EXPECT_NEAR(outside.g, background.g, 4);
        EXPECT_NEAR(beside.r, background.r, 4);
    }
}

TEST(ViewerOSCHost, ConvertsBetweenCanvasObjectAndDocument) {
    ViewerOSCHost host;
    ViewerOSCHost::Geometry geometry;
    geometry.canvasWidth = 1000;
    geometry.canvasHeight = 600;
    geometry.frameX = 100;
    geometry.frameY = 50;
    geometry.frameWidth = 800;
    geometry.frameHeight = 450;
    geometry.objectWidth = 1920;
    geometry.objectHeight = 1080;
    host.setGeometry(geometry);
    double x = 0, y = 0;
    host.convertPoint(FxDrawingCoordinates::object, 0.5, 0.5, FxDrawingCoordinates::canvas, x, y);
    EXPECT_DOUBLE_EQ(x, 500);
    EXPECT_DOUBLE_EQ(y, 275);
    host.convertPoint(FxDrawingCoordinates::canvas, 900, 500, FxDrawingCoordinates::document, x, y);
    EXPECT_DOUBLE_EQ(x, 960);
    EXPECT_DOUBLE_EQ(y, 540);
    host.convertPoint(FxDrawingCoordinates::document, -960, -540, FxDrawingCoordinates::object, x, y);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);
    EXPECT_NEAR(host.canvasZoom(), 100.0 * 800 / 1920, 1e-9);
    EXPECT_FALSE(host.screenPointFromCanvas(0, 0, x, y));
}

TEST(ViewerTimeBar, WritesTimecodes) {
    EXPECT_EQ(ViewerTimeBar::timecode(0, 30), "00:00:00:00");
    EXPECT_EQ(ViewerTimeBar::timecode(59, 30), "00:00:01:29");
    EXPECT_EQ(ViewerTimeBar::timecode(30 * 3661 + 5, 30), "01:01:01:05");
    EXPECT_EQ(ViewerTimeBar::timecode(-3, 24), "00:00:00:00");
    EXPECT_EQ(ViewerTimeBar::timecode(25, 23.976), "00:00:01:01");
}

}  // namespace
}  // namespace vantrel
