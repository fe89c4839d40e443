#include "VantrelKit/UI/QVMiniViewerView.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include "Platform/GPU/GPUDevice.hpp"
#include "VantrelKit/QVMiniViewerFeed.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "tests/Support/Gate.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel {
namespace {

// A 4 x 2 frame: the left half red, the right half blue.
QVMiniViewerFrame halves(std::uint8_t green) {
    QVMiniViewerFrame frame{4, 2, 0, {}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool left = x < 2;
            frame.rgba.insert(frame.rgba.end(), {std::uint8_t(left ? 255 : 0), green, std::uint8_t(left ? 0 : 255), 255});
        }
    }
    return frame;
}

std::shared_ptr<QVMiniViewerRenderer> rendererWithPosition(double x, double y) {
    auto renderer = std::make_shared<QVMiniViewerRenderer>();
    QVTimeline timeline;
    QVLane position = QVLane::laneWithKey("Position", "Position");
    position.keyposes = {QVKeyPose::keyposeAtTime(0, {x, y})};
    timeline.lanes = {position};
    renderer->setTimeline(timeline);
    return renderer;
}

// The widget position of an object point, for a 200 x 100 view whose picture fills it.
QPoint widgetPoint(double x, double y) { return QPoint(static_cast<int>(200 * x), static_cast<int>(100 * (1 - y))); }

// A 200 x 100 view and the feed file of a 4 x 2 red-and-blue source it can be pointed at.
class QVMiniViewerFeedView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QVMiniViewerFeedPublish(descriptor, halves(0)));
        view.resize(200, 100);
    }

    QApplication& application = testing::qtTestApplication();  // before the view
    testing::TemporaryFolder folder;
    const std::filesystem::path descriptor = folder.path() / "feed.json";
    QVMiniViewerView view;
};

TEST_F(QVMiniViewerFeedView, ShowsTheFeedsFrameProcessedAndFollowsNewFrames) {
    int frames = 0;
    view.setOnProcessedFrameReady([&] { ++frames; });
    view.setRenderer(std::make_shared<QVMiniViewerRenderer>());
    view.setDescriptorPath(descriptor);
    view.renderIfNeeded();
    ASSERT_FALSE(view.processedImage().isNull());
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(view.sourceMediaSize(), (QVSize{4, 2}));
    EXPECT_EQ(view.contentRectInViewPoints(), (QVRect{0, 0, 200, 100}));
    EXPECT_EQ(view.processedImage().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(view.processedImage().pixelColor(3, 1), QColor(0, 0, 255));
    EXPECT_FALSE(view.reloadSource());  // unchanged

    ASSERT_TRUE(QVMiniViewerFeedPublish(descriptor, halves(255)));
    // The stamp of a file written within the same clock tick may not change; move it on.
    std::filesystem::last_write_time(descriptor, std::filesystem::last_write_time(descriptor) + std::chrono::seconds(1));
    ASSERT_TRUE(view.reloadSource());
    view.renderIfNeeded();
    EXPECT_EQ(view.processedImage().pixelColor(0, 0), QColor(255, 255, 0));
    EXPECT_EQ(frames, 2);
}

TEST_F(QVMiniViewerFeedView, AFrameThatArrivesAfterTheViewOpenedShowsAtTheNextPaint) {
    std::filesystem::remove(descriptor);
    view.setRenderer(std::make_shared<QVMiniViewerRenderer>());
    view.setDescriptorPath(descriptor);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.repaint();
    EXPECT_TRUE(view.processedImage().isNull());  // "Waiting for the clip"
    // The render publishes; the view is drawn before its next poll.
    ASSERT_TRUE(QVMiniViewerFeedPublish(descriptor, halves(0)));
    view.repaint();
    ASSERT_FALSE(view.processedImage().isNull());
    EXPECT_EQ(view.processedImage().pixelColor(0, 0), QColor(255, 0, 0));
}

TEST(QVMiniViewerView, AsksTheRenderForFramesAtTheEditFraction) {
    testing::qtTestApplication();
    testing::TemporaryFolder folder;
    const auto request = folder.path() / "request.json";
    const auto elsewhere = folder.path() / "other-request.json";
    auto view = std::make_unique<QVMiniViewerView>();
    auto renderer = std::make_shared<QVMiniViewerRenderer>();
    renderer->setClipDurationSeconds(10);
    renderer->setEditFraction(0.25);
    view->setRenderer(renderer);
    view->setRequestPath(request);
    EXPECT_EQ(QVMiniViewerFeedReadRequest(request), std::vector<double>{2.5});
    renderer->setEditFraction(0.5);
    view->setNeedsDisplay();
    view->renderIfNeeded();
    EXPECT_EQ(QVMiniViewerFeedReadRequest(request), std::vector<double>{5});

    // A view that listens elsewhere, or goes away, stops asking: the render feeds nobody.
    view->setRequestPath(elsewhere);
    EXPECT_FALSE(std::filesystem::exists(request));
    EXPECT_EQ(QVMiniViewerFeedReadRequest(elsewhere), std::vector<double>{5});
    view.reset();
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST(QVMiniViewerView, DragsAHandleWithTheMouseAndHidesItWithOptionClick) {
    testing::qtTestApplication();
    auto device = GPUDevice::systemDefault();
    auto source = device->makeTexture({4, 2, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    QVMiniViewerView view(device);
    view.resize(200, 100);
    view.setSourceTexture(source, {});
    auto renderer = rendererWithPosition(0.25, 0.5);
    int persists = 0;
    renderer->onTimelinePersist = [&](const QVTimeline&) { ++persists; };
    std::vector<std::string> toggled;
    renderer->onHandleVisibilityToggled = [&](const std::string& label) { toggled.push_back(label); };
    view.setRenderer(renderer);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QTest::mousePress(&view, Qt::LeftButton, {}, widgetPoint(0.25, 0.5));
    QTest::mouseMove(&view, widgetPoint(0.4, 0.6));
    QTest::mouseMove(&view, widgetPoint(0.7, 0.8));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, widgetPoint(0.7, 0.8));
    const auto values = renderer->timeline().laneWithKey("Position")->keyposes[0].values;
    EXPECT_NEAR(values[0], 0.7, 0.02);
    EXPECT_NEAR(values[1], 0.8, 0.02);
    EXPECT_EQ(persists, 1);

    QTest::mouseClick(&view, Qt::LeftButton, Qt::AltModifier, widgetPoint(0.7, 0.8));
    EXPECT_EQ(toggled, std::vector<std::string>{"Position"});
    QTest::keyPress(&view, Qt::Key_Alt);
    EXPECT_TRUE(renderer->revealHidden());
    QTest::keyRelease(&view, Qt::Key_Alt);
    EXPECT_FALSE(renderer->revealHidden());
    // Hidden: a press there starts no drag.
    QTest::mousePress(&view, Qt::LeftButton, {}, widgetPoint(0.7, 0.8));
    QTest::mouseMove(&view, widgetPoint(0.1, 0.1));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, widgetPoint(0.1, 0.1));
    EXPECT_EQ(persists, 1);
}

TEST_F(QVMiniViewerFeedView, ComparesWithTheSourceOnceItHasFrames) {
    int availabilityChanges = 0;
    view.setOnCompareStateChanged([&] { ++availabilityChanges; });
    std::vector<double> dragged;
    view.setOnCompareSplitFractionChanged([&](double fraction) { dragged.push_back(fraction); });
    view.setRenderer(std::make_shared<QVMiniViewerRenderer>());
    EXPECT_FALSE(view.compareAvailable());
    view.setDescriptorPath(descriptor);
    view.renderIfNeeded();
    EXPECT_TRUE(view.compareAvailable());
    EXPECT_EQ(availabilityChanges, 1);
    EXPECT_FALSE(view.compareDividerX());  // no split yet

    view.setCompareSplitEnabled(true);
    view.setCompareSplitFraction(5);  // kept inside the picture
    EXPECT_DOUBLE_EQ(view.compareSplitFraction(), 0.98);
    view.setCompareSplitFraction(0.5);
    ASSERT_TRUE(view.compareDividerX());
    EXPECT_DOUBLE_EQ(*view.compareDividerX(), 100);
    // The divider follows a drag that starts on it; the handles never see it.
    view.show();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(102, 50));
    QTest::mouseMove(&view, QPoint(150, 50));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(150, 50));
    ASSERT_FALSE(dragged.empty());
    EXPECT_DOUBLE_EQ(dragged.back(), 0.75);
    EXPECT_DOUBLE_EQ(view.compareSplitFraction(), 0.75);
    // While bypassing, the split does not show.
    view.setCompareBypassing(true);
    EXPECT_FALSE(view.compareDividerX());
}

// Where the render copies of a GatedRenderer wait until the test opens the gate (or a long deadline
// passes, so a view that waits for them on the main thread fails its checks instead of hanging the
// run). It keeps the edit fraction of every frame drawn.
class Gate : public testing::Gate {
public:
    void pass(double fraction) {
        waitFor(std::chrono::seconds(40));
        std::lock_guard lock(mutex_);
        drawn_.push_back(fraction);
    }
    std::vector<double> drawn() {
        std::lock_guard lock(mutex_);
        return drawn_;
    }

private:
    std::mutex mutex_;
    std::vector<double> drawn_;
};

class GatedRenderer : public QVMiniViewerRenderer {
public:
    explicit GatedRenderer(std::shared_ptr<Gate> gate, bool isCopy = false) : gate_(std::move(gate)), isCopy_(isCopy) {}
    std::unique_ptr<QVMiniViewerRenderer> makeRenderCopy() const override {
        auto copy = std::make_unique<GatedRenderer>(gate_, true);
        copyRenderStateTo(*copy);
        return copy;
    }
    bool encodeEffectFromSource(const std::shared_ptr<GPUTexture>& source, const std::shared_ptr<GPUTexture>& destination,
                                GPUCommandBuffer& commandBuffer) override {
        if (isCopy_) gate_->pass(editFraction());
        return QVMiniViewerRenderer::encodeEffectFromSource(source, destination, commandBuffer);
    }

private:
    std::shared_ptr<Gate> gate_;
    bool isCopy_;
};

std::shared_ptr<GPUTexture> halvesTexture(GPUDevice& device) {
    const QVMiniViewerFrame frame = halves(0);
    auto texture = device.makeTexture({4, 2, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    texture->replaceRegion({0, 0, 4, 2}, frame.rgba.data(), 16);
    return texture;
}

// A frame that takes long leaves the window answering: paints go on with the last frame and a note
// that the next is being prepared, and of the requests made meanwhile only the newest is drawn.
TEST(QVMiniViewerView, DrawsFramesOnItsRenderThreadAndTheNewestRequestWins) {
    testing::qtTestApplication();
    auto gate = std::make_shared<Gate>();
    auto device = GPUDevice::previewDevice();
    QVMiniViewerView view(device);
    view.resize(200, 100);
    view.setSourceTexture(halvesTexture(*device), {});
    auto renderer = std::make_shared<GatedRenderer>(gate);
    renderer->setEditFraction(0.1);
    int frames = 0;
    view.setOnProcessedFrameReady([&] { ++frames; });
    view.setRenderer(renderer);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(view.framePending());
    EXPECT_TRUE(view.processedImage().isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.preparingNoteShown(); })) << "no note that the frame is prepared";
    // The view goes on answering while the frame is held: it is drawn again and a key reaches it.
    for (const double fraction : {0.2, 0.3}) {
        renderer->setEditFraction(fraction);
        view.setNeedsDisplay();
        view.repaint();
    }
    QTest::keyPress(&view, Qt::Key_Alt);
    EXPECT_TRUE(renderer->revealHidden());
    QTest::keyRelease(&view, Qt::Key_Alt);
    EXPECT_EQ(frames, 0);

    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.framePending(); }));
    EXPECT_EQ(gate->drawn(), (std::vector<double>{0.1, 0.3}));  // 0.2 was replaced before it began
    EXPECT_EQ(frames, 2);
    EXPECT_FALSE(view.preparingNoteShown());
    ASSERT_FALSE(view.processedImage().isNull());
    EXPECT_EQ(view.processedImage().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(view.processedTexture()->deviceRegistryID(), device->registryID());

    // A blocking render (tests, screenshots) draws in place with the renderer itself.
    renderer->setEditFraction(0.4);
    view.setNeedsDisplay();
    view.renderIfNeeded();
    EXPECT_FALSE(view.framePending());
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(gate->drawn().size(), 2u);
}

// A view that goes while its frame is drawn is left alone: the frame finds no view, and the render
// thread goes on serving the other views.
TEST(QVMiniViewerView, AViewThatGoesWhileItsFrameIsDrawnIsLeftAlone) {
    testing::qtTestApplication();
    auto gate = std::make_shared<Gate>();
    auto device = GPUDevice::previewDevice();
    auto gone = std::make_unique<QVMiniViewerView>(device);
    gone->resize(200, 100);
    gone->setSourceTexture(halvesTexture(*device), {});
    gone->setRenderer(std::make_shared<GatedRenderer>(gate));
    gone->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }));
    gone.reset();

    QVMiniViewerView stays(device);
    stays.resize(200, 100);
    stays.setSourceTexture(halvesTexture(*device), {});
    stays.setRenderer(std::make_shared<GatedRenderer>(gate));
    stays.show();
    gate->open();
    // The render thread draws in order, so the gone view's frame came back before this one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stays.processedImage().isNull(); }));
    EXPECT_EQ(gate->drawn().size(), 2u);
}

// A frame drawn for a view that goes before the main thread takes it in goes with the view: it does
// not wait in the application's event queue, holding its device, for events that may never run.
TEST(QVMiniViewerView, AFrameNotYetTakenInGoesWithItsView) {
    testing::qtTestApplication();
    const auto device = GPUDevice::previewDevice();
    const long heldBefore = device.use_count();
    auto gate = std::make_shared<Gate>();
    auto view = std::make_unique<QVMiniViewerView>(device);
    view->resize(200, 100);
    view->setSourceTexture(halvesTexture(*device), {});
    view->setRenderer(std::make_shared<GatedRenderer>(gate));
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }));
    gate->open();
    QVMiniViewerRenderQueue().sync([] {});  // drawn, and waiting for the main thread
    view.reset();
    EXPECT_EQ(device.use_count(), heldBefore);
    QCoreApplication::processEvents();  // the event finds no view
}

}  // namespace
}  // namespace vantrel
