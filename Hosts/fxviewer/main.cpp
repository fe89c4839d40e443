// fxviewer: opens an effect plug-in in a viewer with its on-screen controls and inspector.
//
//   fxviewer <plug-in module> [--class NAME] [--views VIEW_MODULE] [--clip FILE] [--size WxH]
//            [--rate FPS] [--duration SECONDS]
//
// The clip is a video or still image file; colour bars without one.
#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerWindow.hpp"
#include "Platform/UI/MainQueueBridge.hpp"
#include "Platform/UI/Palette.hpp"

namespace {

constexpr const char* kUsage =
    "usage: fxviewer <plug-in module> [--class NAME] [--views VIEW_MODULE] [--clip FILE] [--size WxH] "
    "[--rate FPS] [--duration SECONDS]\n";

bool parseSize(const std::string& text, std::uint32_t& width, std::uint32_t& height) {
    const auto cross = text.find('x');
    if (cross == std::string::npos) return false;
    try {
        const long w = std::stol(text.substr(0, cross));
        const long h = std::stol(text.substr(cross + 1));
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
        width = static_cast<std::uint32_t>(w);
        height = static_cast<std::uint32_t>(h);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    vantrel::Palette::applyDarkAppearance(application);
    vantrel::MainQueueBridge bridge;

    vantrel::ViewerSession::Options options;
    options.settings.width = 960;
    options.settings.height = 540;
    std::optional<std::string> clipPath;
    const QStringList arguments = application.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const std::string argument = arguments[i].toStdString();
        auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size()) {
                std::cerr << "fxviewer: " << argument << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return arguments[++i].toStdString();
        };
        try {
            if (argument == "--class") {
                options.principalClass = value();
            } else if (argument == "--views") {
                options.viewModule = value();
            } else if (argument == "--clip") {
                clipPath = value();
            } else if (argument == "--size") {
                if (!parseSize(value(), options.settings.width, options.settings.height)) {
                    std::cerr << "fxviewer: the size must read like 1920x1080\n";
                    return 2;
                }
            } else if (argument == "--rate") {
                options.settings.frameRate = std::stod(value());
            } else if (argument == "--duration") {
                options.settings.durationSeconds = std::stod(value());
            } else if (argument == "--help" || argument == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (options.plugin.empty() && argument.rfind("--", 0) != 0) {
                options.plugin = argument;
            } else {
                std::cerr << "fxviewer: unknown argument " << argument << "\n" << kUsage;
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "fxviewer: " << argument << " needs a number\n";
            return 2;
        }
    }
    if (options.plugin.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    if (!(options.settings.frameRate > 0 && options.settings.frameRate <= 240) ||
        !(options.settings.durationSeconds > 0 && options.settings.durationSeconds <= 24 * 3600)) {
        std::cerr << "fxviewer: the rate must be 0 to 240 frames per second and the duration positive\n";
        return 2;
    }
    try {
        if (clipPath) {
            const std::filesystem::path path = *clipPath;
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
        return application.exec();
    } catch (const vantrel::FxHostError& e) {
        std::cerr << "fxviewer: " << e.what() << " (" << e.detail() << ")\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "fxviewer: " << e.what() << "\n";
        return 1;
    }
}
