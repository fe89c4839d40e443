// Renders every view of the extension in its states to out/screenshots/<Name>.png (or the folder
// VANTREL_SCREENSHOT_DIR names), on the offscreen platform. Arguments, when given, pick scenes by name.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Platform/UI/MainQueueBridge.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/PlatformMessages.hpp"
#include "Platform/UI/Screenshot.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Qt's offscreen screen is 800 x 600 unless told otherwise, smaller than several windows drawn here:
// popovers would be pushed back onto the screen, over what they belong to. The screen is given a
// size the largest window fits in, through the offscreen platform's configuration file, which Qt
// reads while the application starts. Another platform chosen from outside is left alone.
std::filesystem::path useLargeOffscreenScreen() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen != nullptr && std::string_view(chosen) != "offscreen") return {};
    std::error_code error;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path(error) / ("vantrel-screenshots-screen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << R"({"screens": [{"name": "Screenshots", "x": 0, "y": 0, "width": 2560, "height": 1600}]})";
    const std::string platform = "offscreen:configfile=" + file.string();
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    return file;
}

// Mini viewers read their feed and draw their frames on a render thread; each one shown takes what
// is on its way (ten seconds at most) and draws its frame in place before the picture is taken, so
// the picture shows the frame, never a note that it is on its way. The views are found first and
// held weakly: waiting runs events, which may close a window and its views.
void renderMiniViewersNow() {
    QList<QPointer<QWidget>> views;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "QVMiniViewerView") views.push_back(window);
        for (QWidget* view : window->findChildren<QWidget*>("QVMiniViewerView")) views.push_back(view);
    }
    const auto miniViewer = [](const QPointer<QWidget>& widget) {
        return static_cast<vantrel::QVMiniViewerView*>(widget.data());
    };
    for (const QPointer<QWidget>& widget : views) {
        (void)QTest::qWaitFor([&] { return !widget || !miniViewer(widget)->framePending(); }, 10000);
        if (widget) miniViewer(widget)->renderIfNeeded();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path screenConfig = useLargeOffscreenScreen();
    vantrel::PlatformMessages::hideKnownPlatformNoise();
    QApplication application(argc, argv);
    if (!screenConfig.empty()) {
        std::error_code ignored;
        std::filesystem::remove(screenConfig, ignored);
    }
    vantrel::Palette::applyDarkAppearance(application);
    vantrel::MainQueueBridge bridge;

    const QStringList wanted = application.arguments().mid(1);
    int failures = 0;
    auto scenes = vantrel::sharedControlScenes();
    for (auto& scene : vantrel::viewerHostScenes()) scenes.push_back(std::move(scene));
    for (auto& scene : vantrel::kitViewScenes()) scenes.push_back(std::move(scene));
    for (auto& scene : vantrel::lumethViewScenes()) scenes.push_back(std::move(scene));
    for (auto& scene : vantrel::lumethPanelScenes()) scenes.push_back(std::move(scene));
    for (auto& scene : vantrel::skorraViewScenes()) scenes.push_back(std::move(scene));
    for (auto& scene : vantrel::extensionWindowScenes()) scenes.push_back(std::move(scene));
    for (auto& scene : vantrel::aiPanelScenes()) scenes.push_back(std::move(scene));
    for (auto& scene : vantrel::exportColumnScenes()) scenes.push_back(std::move(scene));
    for (auto& scene : vantrel::templateFormScenes()) scenes.push_back(std::move(scene));
    for (const auto& scene : scenes) {
        if (!wanted.isEmpty() && !wanted.contains(scene.name)) {
            continue;
        }
        std::unique_ptr<QWidget> window = scene.build();
        window->show();
        QApplication::processEvents();
        QWidget* subject = scene.capture ? scene.capture(*window) : window.get();
        QApplication::processEvents();
        renderMiniViewersNow();
        const auto file = vantrel::Screenshot::directory() / (scene.name.toStdString() + ".png");
        if (subject == nullptr || !vantrel::Screenshot::save(*subject, file)) {
            std::cerr << "vantrel-screenshots: could not render " << scene.name.toStdString() << "\n";
            ++failures;
            continue;
        }
        std::cout << file.string() << "\n";
    }
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
