// The viewer host's window on an X server (Xvfb) with the shader plug-in and its inspector, driven
// through the window system with the XTest extension as a user's mouse and keyboard would.
#include "Hosts/ViewerHost/ViewerWindow.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <condition_variable>
#include <mutex>

#include "Hosts/ViewerHost/ViewerCanvas.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerTimeBar.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/MainQueueBridge.hpp"
#include "Platform/UI/Palette.hpp"
#include "tests/Hosts/ViewerHostOnDisplay/XTestInput.hpp"

namespace vantrel {
namespace {

using testing::globalCentre;
using testing::waitUntil;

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
    window->resize(1100, 600);
    window->move(0, 0);
    window->show();
    return window;
}

// A frame that takes long (here its clip is held back, as a large shader's first compile holds it
// on the software driver) leaves the window answering: the canvas says the frame is being
// prepared, the arrow keys move the playhead, and the frame shows once it is ready.
TEST(ViewerOnDisplay, TheWindowAnswersWhileAFrameIsPrepared) {
    MainQueueBridge bridge;
    UserDefaults::standard().set("LumethIntroSeen", true);
    testing::XTestInput input;
    ASSERT_TRUE(input.available());
    auto clip = std::make_shared<HeldClip>(320, 180);
    auto window = shaderWindow(clip);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    ASSERT_TRUE(waitUntil([&] { return clip->renderWaiting(); }));
    EXPECT_TRUE(waitUntil([&] { return window->canvas()->preparing(); })) << "no note that the frame is prepared";
    EXPECT_EQ(window->renderCount(), 0);

    // The user clicks the viewer and steps a frame on while the first one is still being made.
    input.click(globalCentre(*window->canvas()));
    input.tap(XK_Right);
    EXPECT_TRUE(waitUntil([&] { return window->session().frame() == 1; }));
    EXPECT_EQ(window->timeBar()->timecodeLabel()->text(), "00:00:00:01");
    EXPECT_TRUE(window->framePending());

    clip->release();
    EXPECT_TRUE(waitUntil([&] { return !window->framePending(); }));
    EXPECT_FALSE(window->canvas()->preparing());
    EXPECT_GE(window->renderCount(), 1);
    EXPECT_TRUE(window->canvas()->errorText().isEmpty()) << window->canvas()->errorText().toStdString();
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    // This program talks to an X server: it never takes the offscreen platform the other widget
    // tests use.
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication application(argc, argv);
    vantrel::Palette::applyDarkAppearance(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
