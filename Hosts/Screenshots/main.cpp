// Renders every view of the extension in its states to out/screenshots/<Name>.png (or the folder
// VANTREL_SCREENSHOT_DIR names), on the offscreen platform. Arguments, when given, pick scenes by name.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Platform/UI/MainQueueBridge.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Screenshot.hpp"

#include <QApplication>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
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
