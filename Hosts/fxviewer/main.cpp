// fxviewer: opens an effect plug-in in a viewer with its on-screen controls and inspector.
//
//   fxviewer <plug-in module> [--class NAME] [--views VIEW_MODULE] [--clip FILE] [--size WxH]
//            [--rate FPS] [--duration SECONDS]
//
// The clip is a video or still image file; colour bars without one. The command line is read
// before the window system is reached, so usage and argument errors need no display.
#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Hosts/ViewerHost/ViewerCommandLine.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerStateReport.hpp"
#include "Hosts/ViewerHost/ViewerWindow.hpp"
#include "Platform/UI/MainQueueBridge.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/UIProbe.hpp"

int main(int argc, char** argv) {
    const vantrel::ViewerCommandLine line =
        vantrel::parseViewerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.outcome == vantrel::ViewerCommandLine::Outcome::help) {
        std::cout << line.message;
        return 0;
    }
    if (line.outcome == vantrel::ViewerCommandLine::Outcome::error) {
        std::cerr << line.message;
        return 2;
    }

    QApplication application(argc, argv);
    vantrel::Palette::applyDarkAppearance(application);
    vantrel::MainQueueBridge bridge;
    vantrel::UIProbe::answerIfAsked(application);
    vantrel::ViewerSession::Options options = line.options;
    try {
        if (line.clipPath) {
            const std::filesystem::path& path = *line.clipPath;
            const std::string extension = path.extension().string();
            if (extension == ".png" || extension == ".jpg" || extension == ".jpeg") {
                options.clip = std::make_shared<vantrel::FxStillFrameSource>(
                    vantrel::fxReadImageFile(path, options.settings.width, options.settings.height));
            } else {
                options.clip = std::make_shared<vantrel::FxVideoFrameSource>(path, options.settings.width,
                                                                             options.settings.height);
            }
        }
        auto session = std::make_unique<vantrel::ViewerSession>(std::move(options));
        vantrel::ViewerWindow window(std::move(session));
        window.show();
        vantrel::UIProbe::setStateReporter([&window] { return vantrel::describeViewerState(window); });
        const int status = application.exec();
        vantrel::UIProbe::setStateReporter({});
        return status;
    } catch (const vantrel::FxHostError& e) {
        std::cerr << "fxviewer: " << e.what() << " (" << e.detail() << ")\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "fxviewer: " << e.what() << "\n";
        return 1;
    }
}
