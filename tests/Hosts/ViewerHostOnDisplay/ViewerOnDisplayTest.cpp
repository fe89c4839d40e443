// The viewer host's window with the shader plug-in and its inspector, in this process on the
// journey driver's private X server (tests/Support/Journeys), driven through XTest as a user's
// mouse and keyboard would. The window is the one fxviewer shows; it is built here so that a test
// can hold its clip back.
#include "Hosts/ViewerHost/ViewerWindow.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "Hosts/ViewerHost/ViewerCanvas.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerTimeBar.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/GPU/GPUVulkan.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVPallix.hpp"
#include "VantrelKit/QVSpectrogramFile.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "tests/Support/Journeys/Journey.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using testing::InProcessApp;
using testing::journeyInput;
using testing::ScreenPoint;

ScreenPoint onScreen(const QWidget& widget, QPoint point) {
    const QPoint global = widget.mapToGlobal(point);
    return {global.x(), global.y()};
}
ScreenPoint centreOf(const QWidget& widget) { return onScreen(widget, widget.rect().center()); }

// Colour bars whose pictures are held back until the test lets them go (or a long deadline passes,
// so a window that waits for them on its own thread fails its checks instead of hanging the run):
// a render that reads the clip takes as long as the test wants.
class HeldClip final : public FxFrameSource {
public:
    HeldClip(std::uint32_t width, std::uint32_t height) : bars_(width, height) {}
    FxSourcePicture pictureAt(double seconds, std::uint64_t since) override {
        std::unique_lock lock(mutex_);
        ++waiting_;
        released_.wait_for(lock, std::chrono::seconds(40), [this] { return open_; });
        --waiting_;
        return bars_.pictureAt(seconds, since);
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }
    bool renderWaiting() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    FxTestPatternSource bars_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    int waiting_ = 0;
};

std::unique_ptr<ViewerWindow> shaderWindow(std::shared_ptr<FxFrameSource> clip = nullptr, bool withInspector = false) {
    ViewerSession::Options options;
    options.plugin = LUMETH_PLUGIN_MODULE;
    if (withInspector) options.viewModule = std::filesystem::path(LUMETH_VIEWS_MODULE);
    options.settings.width = 320;
    options.settings.height = 180;
    options.settings.frameRate = 24;
    options.settings.durationSeconds = 2;
    options.clip = std::move(clip);
    auto window = std::make_unique<ViewerWindow>(std::make_unique<ViewerSession>(std::move(options)));
    window->setGeometry(0, 0, withInspector ? 1500 : 1100, withInspector ? 800 : 600);
    window->show();
    return window;
}

// A frame that takes long (here its clip is held back, as a large shader's first compile holds it
// on the software driver) leaves the window answering: the canvas says the frame is being
// prepared, the arrow keys move the playhead, and the frame shows once it is ready.
TEST(ViewerOnDisplay, TheWindowAnswersWhileAFrameIsPrepared) {
    UserDefaults::standard().set("LumethIntroSeen", true);
    InProcessApp app(journeyInput());
    auto clip = std::make_shared<HeldClip>(320, 180);
    auto window = shaderWindow(clip);
    app.waitForWidget({.className = "ViewerCanvas"});

    app.waitUntil("the first frame's render to wait for its clip", [&] { return clip->renderWaiting(); });
    app.waitUntil("the note that the frame is prepared", [&] { return window->canvas()->preparing(); });
    EXPECT_EQ(window->renderCount(), 0);
    // Nothing to undo or redo yet, before the first frame too.
    EXPECT_FALSE(window->undoButton()->isEnabled());
    EXPECT_FALSE(window->redoButton()->isEnabled());

    // The user clicks the viewer and steps a frame on while the first one is still being made; each
    // verb returns only once the window has handled its input.
    app.click(centreOf(*window->canvas()));
    app.key("Right");
    EXPECT_EQ(window->session().frame(), 1);
    EXPECT_EQ(window->timeBar()->timecodeLabel()->text(), "00:00:00:01");
    EXPECT_TRUE(window->framePending());

    clip->release();
    app.waitUntil("the frame to show", [&] { return !window->framePending(); });
    EXPECT_FALSE(window->canvas()->preparing());
    EXPECT_GE(window->renderCount(), 1);
    EXPECT_TRUE(window->canvas()->errorText().isEmpty()) << window->canvas()->errorText().toStdString();
}

// Holds a device's queue as the software driver holds it while it compiles a large shader's first
// draw: nothing reaches the device until the test lets it go (or a long deadline passes, so a window
// that waits for it fails its checks instead of hanging the run).
class HeldQueue {
public:
    explicit HeldQueue(std::shared_ptr<GPUDevice> device) : device_(std::move(device)), thread_([this] { hold(); }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~HeldQueue() {
        release();
        thread_.join();
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    void hold() {
        std::lock_guard queue(device_->core()->queueMutex);
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(40), [this] { return open_; });
    }

    std::shared_ptr<GPUDevice> device_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, open_ = false;
    std::thread thread_;
};

// With the inspector open, a preview frame that takes long (its device held, as a large shader's
// first draw holds it on the software driver) leaves the window answering: the mini viewer keeps
// its last frame and says the next is being prepared, the arrow keys move the playhead, and the
// frame shows once the device is free. The host's render runs on a device of its own meanwhile.
TEST(ViewerOnDisplay, TheInspectorsPreviewNeverStopsTheWindow) {
    UserDefaults::standard().set("LumethIntroSeen", true);
    InProcessApp app(journeyInput());
    auto window = shaderWindow(nullptr, true);
    app.waitForWidget({.className = "ViewerCanvas"});
    // The view comes from the plug-in's view module, so it is found by name.
    auto* mini = static_cast<QVMiniViewerView*>(window->findChild<QWidget*>("QVMiniViewerView"));
    ASSERT_NE(mini, nullptr);
    app.waitUntil("the preview's first frame", [&] { return !mini->processedImage().isNull() && !mini->framePending(); });

    {
        HeldQueue held(GPUDevice::previewDevice());
        app.click(centreOf(*window->canvas()));
        app.key("Right");
        app.waitUntil("the preview to ask for the next frame", [&] { return mini->framePending(); });
        app.waitUntil("the note that the preview is prepared", [&] { return mini->preparingNoteShown(); });
        EXPECT_FALSE(mini->processedImage().isNull()) << "the last frame goes on showing";
        app.key("Right");
        EXPECT_EQ(window->session().frame(), 2);
        EXPECT_EQ(window->timeBar()->timecodeLabel()->text(), "00:00:00:02");
        app.waitUntil("the viewer's frame", [&] { return !window->framePending(); });
        EXPECT_TRUE(mini->framePending());
    }
    app.waitUntil("the preview's frame", [&] { return !mini->framePending(); });
    EXPECT_FALSE(mini->preparingNoteShown());
}

// What the user sees of a widget at a point given as fractions of a picture of `frame` size fitted
// and centred in it.
QColor shownColor(QWidget& widget, QSizeF frame, double x, double y) {
    const double scale = std::min(widget.width() / frame.width(), widget.height() / frame.height());
    const QSizeF fitted = frame * scale;
    const QPointF origin((widget.width() - fitted.width()) / 2, (widget.height() - fitted.height()) / 2);
    const QPointF point(origin.x() + x * fitted.width(), origin.y() + y * fitted.height());
    return widget.grab().toImage().pixelColor(point.toPoint());
}

// The part of the shader's on-screen control under a point of the viewer canvas (widget pixels).
std::int32_t partAt(ViewerWindow& window, QPoint widgetPoint) {
    ViewerCanvas& canvas = *window.canvas();
    FxOnScreenControl* control = window.session().onScreenControl();
    const double ratio = canvas.devicePixelRatioF();
    double x = 0, y = 0;
    window.session().oscHost().convertPoint(FxDrawingCoordinates::canvas, widgetPoint.x() * ratio,
                                            (canvas.height() - widgetPoint.y()) * ratio, control->drawingCoordinates(),
                                            x, y);
    return control->hitTestOSC(x, y, window.session().time());
}

nlohmann::json uiState(ViewerWindow& window) {
    const auto text = window.session().parameters().customStringValue(201, FxTime::zero()).value_or("");
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

// The Controls menu's row for an element key: whether it is ticked.
std::optional<bool> controlsMenuTicks(ViewerWindow& window, const QString& row) {
    auto* button = window.findChild<QToolButton*>("QVOSCVisibilityButton");
    if (button == nullptr || button->menu() == nullptr) return std::nullopt;
    for (QAction* action : button->menu()->actions()) {
        if (action->text() == row) return action->isChecked();
    }
    return std::nullopt;
}

// An option-click on a handle in the host's viewer hides it as a Controls-menu hide does: kept in
// the UI state as one undo step, unticked in the menu (and so hidden in the mini viewer), and still
// hidden after the next UI-state change, a click on the inspector's timing tabs.
TEST(ViewerOnDisplay, AnOptionClickHideHoldsAcrossTheViewersAndTheMenu) {
    UserDefaults::standard().set("LumethIntroSeen", true);
    InProcessApp app(journeyInput());
    auto window = shaderWindow(nullptr, true);
    app.waitForWidget({.className = "ViewerCanvas"});
    app.waitUntil("the first frame", [&] { return window->renderCount() > 0 && !window->framePending(); });

    // The default shader's Scale ring: the first point right of the centre where the ring answers.
    ViewerCanvas& canvas = *window->canvas();
    const QRectF frame = canvas.frameRect();
    std::optional<QPoint> ringPoint;
    for (int x = int(frame.center().x()); x < int(frame.right()) && !ringPoint; ++x) {
        const QPoint point(x, int(frame.center().y()));
        if (partAt(*window, point) >= 5000) ringPoint = point;
    }
    ASSERT_TRUE(ringPoint) << "no ring on the canvas";
    const std::int32_t ring = partAt(*window, *ringPoint);
    ASSERT_EQ(controlsMenuTicks(*window, "uScale"), true);

    const auto ringHidden = [&] { return uiState(*window).value("/oscElements/uScale"_json_pointer, true) == false; };
    app.click(onScreen(canvas, *ringPoint), {.modifiers = {.alt = true}});
    // A move with the option key let go ends the reveal of hidden handles the held key gave.
    app.moveTo(onScreen(canvas, *ringPoint + QPoint(0, 1)));
    app.waitUntil("the hide in the UI state", ringHidden);
    app.waitUntil("the Controls menu to untick the ring",
                  [&] { return controlsMenuTicks(*window, "uScale") == false; });
    EXPECT_NE(partAt(*window, *ringPoint), ring);

    // One undo step brings it back everywhere; redo hides it again.
    app.click(centreOf(*window->undoButton()));
    app.waitUntil("undo to tick the ring again", [&] { return controlsMenuTicks(*window, "uScale") == true; });
    EXPECT_EQ(partAt(*window, *ringPoint), ring);
    app.click(centreOf(*window->redoButton()));
    app.waitUntil("redo to untick the ring", [&] { return controlsMenuTicks(*window, "uScale") == false; });

    // The inspector's timing tabs write the UI state; the hide stays.
    auto* tabs = window->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    app.click(onScreen(*tabs, tabs->tabRect(1).center()));
    app.waitUntil("the second tab in the UI state", [&] { return uiState(*window).value("activeTab", 0) == 1; });
    app.click(onScreen(*tabs, tabs->tabRect(0).center()));
    app.waitUntil("the first tab in the UI state", [&] { return uiState(*window).value("activeTab", 1) == 0; });
    EXPECT_TRUE(ringHidden());
    EXPECT_NE(partAt(*window, *ringPoint), ring);
    EXPECT_EQ(controlsMenuTicks(*window, "uScale"), false);
}

// An audio-driven shader's preview reads the analysis at the playhead's place in the project, as
// the host's render does: with the playhead moved half way, both show the level there.
TEST(ViewerOnDisplay, TheMiniViewersAudioFollowsThePlayhead) {
    testing::TemporaryFolder container;
    testing::ScopedEnvironment shared("VANTREL_GROUP_CONTAINER", container.path().string());
    const auto folder = container / "Pallix" / "Sources";
    std::filesystem::create_directories(folder);
    // 100 frames of 0.1 s, 8 bands, every value the frame number over 100.
    std::vector<float> bands;
    for (int f = 0; f < 100; ++f) bands.insert(bands.end(), 8, f / 100.0f);
    ASSERT_TRUE(QVSpectrogramWriteWithWaveform(folder / "ramp.qvsg", bands, 100, 8, {}, 0, 0.1, 0, -85, -15, 100,
                                               nullptr));
    nlohmann::json manifest = nlohmann::json::array({{{"id", "ramp"}, {"name", "ramp"}, {"identityVersion", 2}}});
    std::ofstream(folder / "manifest.json") << manifest.dump();
    const double key = QVPallixSourceKeyForSource(manifest.back());

    UserDefaults::standard().set("LumethIntroSeen", true);
    InProcessApp app(journeyInput());
    ViewerSession::Options options;
    options.plugin = LUMETH_PLUGIN_MODULE;
    options.viewModule = std::filesystem::path(LUMETH_VIEWS_MODULE);
    options.settings.width = 320;
    options.settings.height = 180;
    options.settings.frameRate = 2;
    options.settings.durationSeconds = 10;
    auto session = std::make_unique<ViewerSession>(std::move(options));
    QVLane code;
    code.key = "Lumeth";
    code.codeString = "// #template generator\n// #audio smooth=0\nuniform vec4 uLevel[2];\n"
                      "void mainImage(out vec4 c, in vec2 p) { c = vec4(uLevel[0].x, 0.0, 0.0, 1.0); }\n";
    QVLane source;
    source.key = "uLevel";
    source.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, {key}));
    QVTimeline timeline;
    timeline.lanes = {code, source};
    session->parameters().hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline));
    auto window = std::make_unique<ViewerWindow>(std::move(session));
    window->setGeometry(0, 0, 1500, 800);
    window->show();
    app.waitForWidget({.className = "ViewerCanvas"});
    app.waitUntil("the first frame", [&] { return window->renderCount() > 0 && !window->framePending(); });

    // Ten frames on at two a second: the playhead at 5 s, where the level is one half.
    app.click(centreOf(*window->canvas()));
    for (int step = 0; step < 10; ++step) app.key("Right");
    app.waitUntil("the frame at 5 s", [&] { return window->session().frame() == 10 && !window->framePending(); });
    const QSizeF frame(320, 180);
    const auto redOf = [](const QColor& colour) { return colour.red(); };
    const auto viewerRed = [&] {
        const QRectF shown = window->canvas()->frameRect();
        return redOf(window->canvas()->grab().toImage().pixelColor(
            QPointF(shown.left() + 0.8 * shown.width(), shown.top() + 0.8 * shown.height()).toPoint()));
    };
    app.waitUntil("the viewer to show the level at 5 s", [&] { return std::abs(viewerRed() - 128) <= 8; },
                  [&] { return "red " + std::to_string(viewerRed()); });
    QWidget* mini = window->findChild<QWidget*>("QVMiniViewerView");
    ASSERT_NE(mini, nullptr);
    const auto previewed = [&] { return redOf(shownColor(*mini, frame, 0.8, 0.8)); };
    app.waitUntil("the mini viewer to show the level at 5 s", [&] { return std::abs(previewed() - 128) <= 12; },
                  [&] { return "red " + std::to_string(previewed()); });
}

}  // namespace
}  // namespace vantrel
