// A real drag under an X server (Xvfb): a file dragged with the pointer, through the window
// system's drag-and-drop protocol, onto the extension's window. The pointer is moved and pressed
// with the XTest extension, as a user's mouse would.
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"
#include "Vantrel_Quen_FCP/Views/AudioSetupView.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDropZoneView.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/DropFixtures.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fstream>

namespace vantrel {
namespace {

const std::string kProject = testing::twoClipProject("Dragged");

// The pointer of the X display, moved and pressed as a device would.
class Pointer {
public:
    Pointer() : display_(XOpenDisplay(nullptr)) {}
    ~Pointer() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    bool available() const { return display_ != nullptr; }
    void moveTo(QPoint global) {
        XTestFakeMotionEvent(display_, -1, global.x(), global.y(), CurrentTime);
        XFlush(display_);
    }
    void button(bool pressed) {
        XTestFakeButtonEvent(display_, 1, pressed ? True : False, CurrentTime);
        XFlush(display_);
    }

private:
    Display* display_;
};

TEST(RealDrag, AFileDraggedOntoTheWindowIsDropped) {
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    }
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    testing::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder / "config").string()};
    const auto file = folder / "Dragged.fcpxml";
    std::ofstream(file) << kProject;

    QWidget source;
    source.setGeometry(0, 0, 200, 200);
    source.show();
    auto model = std::make_shared<AudioModel>();
    AppShell shell(model, false);
    shell.setGeometry(260, 0, 900, 650);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    auto* zone = shell.setupView()->dropZone();
    const QPoint start = source.mapToGlobal(source.rect().center());
    const QPoint end = zone->mapToGlobal(zone->rect().center());

    Pointer pointer;
    ASSERT_TRUE(pointer.available());
    pointer.moveTo(start);
    pointer.button(true);
    QTest::qWait(100);

    // The pointer travels to the window while the drag runs, then lets go over the drop area.
    int step = 0;
    QTimer travel;
    QObject::connect(&travel, &QTimer::timeout, [&] {
        ++step;
        if (step <= 20) {
            pointer.moveTo(start + (end - start) * step / 20);
        } else {
            pointer.button(false);
            travel.stop();
        }
    });
    travel.start(30);
    auto* drag = new QDrag(&source);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    QTest::qWait(100);

    EXPECT_EQ(action, Qt::CopyAction);
    ASSERT_EQ(model->audioClips.get().size(), 2u);
    EXPECT_EQ(model->dropItems.get().front().name, "Dragged");
    EXPECT_EQ(shell.setupView()->state().dropState.get(), AudioSetupState::DropState::dropped);
    EXPECT_FALSE(shell.setupView()->state().isTargeted.get());
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    // This program talks to an X server: it never takes the offscreen platform the other widget
    // tests use.
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
