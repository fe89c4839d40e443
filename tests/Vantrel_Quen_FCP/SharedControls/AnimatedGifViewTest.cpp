#include "Vantrel_Quen_FCP/SharedControls/AnimatedGifView.hpp"

#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGif.hpp"

#include <gtest/gtest.h>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using vantrel::testing::TemporaryFolder;
using vantrel::testing::writeTinyGif;

namespace {

QString path(const TemporaryFolder& folder, const char* name) {
    return QString::fromStdString((folder.path() / name).string());
}

}  // namespace

TEST(AnimatedGifView, ZeroDelayFramesPlayAtTheMinimumAndProgressLoops) {
    vantrel::testing::qtTestApplication();
    TemporaryFolder folder;
    writeTinyGif(folder.path() / "fast.gif", 4, 3, {{0, 0}, {0, 1}, {0, 0}});
    AnimatedGifView view(path(folder, "fast.gif"));
    QSignalSpy progress(&view, &AnimatedGifView::progressChanged);
    ASSERT_TRUE(view.isPlaying());
    EXPECT_EQ(view.frameCount(), 3u);
    EXPECT_EQ(view.currentImage().size(), QSize(4, 3));
    EXPECT_EQ(view.sizeHint(), QSize(4, 3));
    // A delay of zero would redraw without pause; the decoder reads it as a tenth of a second, as
    // browsers do, and the playback would in any case never go below its minimum.
    EXPECT_DOUBLE_EQ(view.currentFrameDelaySeconds(), GifPlayback::kDefaultFrameDelaySeconds);
    // Progress is reported after the frame shows, never inside the call that shows it.
    EXPECT_EQ(progress.count(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.count() >= 4; }, 3000));
    std::vector<double> seen;
    for (int index = 0; index < 4; ++index) {
        seen.push_back(progress.at(index).at(0).toDouble());
    }
    EXPECT_EQ(seen, (std::vector<double>{0, 0.5, 1, 0}));
}

TEST(AnimatedGifView, EachFrameKeepsItsOwnDelay) {
    vantrel::testing::qtTestApplication();
    TemporaryFolder folder;
    writeTinyGif(folder.path() / "slow.gif", 2, 2, {{50, 0}, {2, 1}});
    AnimatedGifView view(path(folder, "slow.gif"));
    EXPECT_DOUBLE_EQ(view.currentFrameDelaySeconds(), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentFrame() == 1; }, 2000));
    EXPECT_DOUBLE_EQ(view.currentFrameDelaySeconds(), 0.02);
    EXPECT_EQ(view.currentImage().pixelColor(0, 0), QColor(Qt::white));
}

TEST(AnimatedGifView, RefusesFilesItCannotOrMustNotPlay) {
    vantrel::testing::qtTestApplication();
    TemporaryFolder folder;
    // The header claims a screen far beyond the limits; nothing of it is decoded.
    writeTinyGif(folder.path() / "huge.gif", 20000, 20000, {});
    std::ofstream(folder.path() / "text.gif") << "not an image";
    QImage still(5, 5, QImage::Format_RGB32);
    still.fill(Qt::red);
    still.save(path(folder, "still.png"));

    for (const char* name : {"huge.gif", "text.gif", "missing.gif"}) {
        SCOPED_TRACE(name);
        AnimatedGifView view(path(folder, name));
        EXPECT_FALSE(view.isPlaying());
        EXPECT_EQ(view.frameCount(), 0u);
        EXPECT_TRUE(view.currentImage().isNull());
    }

    // A still image shows once and repeats at the default pace, its progress staying 0.
    AnimatedGifView view(path(folder, "still.png"));
    QSignalSpy progress(&view, &AnimatedGifView::progressChanged);
    EXPECT_TRUE(view.isPlaying());
    EXPECT_DOUBLE_EQ(view.currentFrameDelaySeconds(), GifPlayback::kDefaultFrameDelaySeconds);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.count() >= 2; }, 3000));
    EXPECT_EQ(progress.at(1).at(0).toDouble(), 0);
}
