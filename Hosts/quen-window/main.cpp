// quen-window: carries the workflow extension in a window, as the editing host would: it installs
// the host object, creates the principal view controller its bundle names and shows it. A project
// file given on the command line is dropped on the extension once it shows; with --screenshot the
// window is rendered to a PNG file and the program ends (no display needed).

#include "Hosts/CaptionHost/HeadlessCaptionHost.hpp"
#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/ProApps/ProExtensionHost.hpp"
#include "Platform/UI/DropDelivery.hpp"
#include "Platform/UI/LocalFileNames.hpp"
#include "Platform/UI/MainQueueBridge.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/PlatformMessages.hpp"
#include "Platform/UI/Screenshot.hpp"
#include "Platform/UI/TerminationSignals.hpp"
#include "Platform/UI/ToolkitArguments.hpp"
#include "Platform/UI/UIProbe.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Model/FCPXMLDrop.hpp"
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"
#include "Vantrel_Quen_FCP/Views/AudioSetupView.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDropZoneView.hpp"
#include "Vantrel_Quen_FCP/Views/Vantrel_Quen_FCPViewController.hpp"

#include <QApplication>
#include <QMimeData>
#include <QUrl>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

namespace {

using namespace vantrel;

// This program in the editing host's place: it has no timeline to move.
class WindowHost : public FCPXHost {
public:
    std::string name() const override { return "Vantrel Extension Host"; }
    std::string versionString() const override { return "1.0"; }
    bool movePlayheadTo(double) override { return false; }
};

// The principal view controllers this program can make, by the class names bundles give.
const std::map<std::string, std::function<QWidget*()>>& principalClasses() {
    static const std::map<std::string, std::function<QWidget*()>> classes{
        {"Vantrel_Quen_FCPViewController", [] { return new Vantrel_Quen_FCPViewController; }},
    };
    return classes;
}

struct Options {
    std::optional<std::filesystem::path> project;
    std::optional<std::filesystem::path> screenshot;
    std::optional<std::filesystem::path> state;
    int width = 1100;
    int height = 760;
};

constexpr const char* kUsage =
    "usage: quen-window [--project FILE.fcpxml] [--state FOLDER] [--size WxH] [--screenshot FILE.png]\n"
    "Carries the caption tool in a window, as the editing host would.\n"
    "  --project FILE      drop the project file on the tool once it shows\n"
    "  --state FOLDER      keep the tool's settings, transcripts and speech models there\n"
    "  --size WxH          the window's size in points (at least 200x200; default 1100x760)\n"
    "  --screenshot FILE   draw the window into a PNG file and end (needs no display)\n";

// A whole number of at least 200, as --size takes it.
std::optional<int> sideLength(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 200) {
        return std::nullopt;
    }
    return value;
}

// The arguments as the system gave them: file names are bytes, kept as they are, so a name that is
// not UTF-8 still opens.
std::optional<Options> parse(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (const std::size_t length = toolkitOptionLength(arguments, i); length != 0) {
            i += length - 1;  // left in argv for QApplication
        } else if (name == "--project" && hasValue) {
            options.project = arguments[++i];
        } else if (name == "--screenshot" && hasValue) {
            options.screenshot = arguments[++i];
        } else if (name == "--state" && hasValue) {
            options.state = arguments[++i];
        } else if (name == "--size" && hasValue) {
            const std::string& size = arguments[++i];
            const auto x = size.find('x');
            const auto width = x == std::string::npos ? std::nullopt : sideLength(size.substr(0, x));
            const auto height = x == std::string::npos ? std::nullopt : sideLength(size.substr(x + 1));
            if (!width || !height) {
                return std::nullopt;
            }
            options.width = *width;
            options.height = *height;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Whether a window system is there to show a window on: the platform Qt was told to use, or a
// display of X11 or Wayland.
bool hasDisplay() {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// Drops the project file on the Setup tab as the editing host's drag would deliver it.
bool dropProject(Vantrel_Quen_FCPViewController& controller, const std::filesystem::path& project) {
    auto* setup = controller.rootView()->setupView();
    const auto text = readFileContents(project);
    if (setup == nullptr || !text) {
        return false;
    }
    QMimeData data;
    data.setData(QString::fromStdString(FCPXMLDrop::fcpPasteboardTypes().front()), QByteArray::fromStdString(*text));
    data.setUrls({QUrl::fromLocalFile(qtFileName(project))});
    auto* zone = setup->dropZone();
    deliverDrop(*zone, data, zone->rect().center());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments are read before Qt starts: the usage needs no display, and file names stay bytes.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    const auto options = parse(arguments);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    if (!hasDisplay()) {
        if (!options->screenshot) {
            std::cerr << "quen-window: there is no display to show the window on; run it in a desktop session, "
                         "or with QT_QPA_PLATFORM=offscreen to draw it without one.\n";
            return 1;
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // a screenshot is drawn without a display
    }
    PlatformMessages::hideKnownPlatformNoise();
    QApplication application(argc, argv);
    quitOnTerminationSignals(application);
    if (options->state) {
        useStateFolder(*options->state);  // before the tool model reads its state
    }
    Palette::applyDarkAppearance(application);
    MainQueueBridge bridge;
    UIProbe::answerIfAsked(application);
    setProExtensionHost(std::make_shared<WindowHost>());

    std::string principal;
    try {
        const auto bundle = FCPNativePasteboardBuilder::extensionBundle();
        principal = principalViewControllerClass(bundle.value_or("Vantrel_Quen_FCP.bundle"));
    } catch (const ProAppsError& error) {
        std::cerr << "quen-window: " << error.what() << "\n";
        return 1;
    }
    const auto found = principalClasses().find(principal);
    if (found == principalClasses().end()) {
        std::cerr << "quen-window: the extension names an unknown principal view controller " << principal << ".\n";
        return 1;
    }
    std::unique_ptr<QWidget> window(found->second());
    window->resize(options->width, options->height);
    window->show();
    QApplication::processEvents();
    auto* controller = dynamic_cast<Vantrel_Quen_FCPViewController*>(window.get());
    if (options->project && controller != nullptr && !dropProject(*controller, *options->project)) {
        std::cerr << "quen-window: cannot read the project " << options->project->string() << ".\n";
        return 1;
    }
    if (options->screenshot) {
        QApplication::processEvents();
        if (!Screenshot::save(*window, *options->screenshot)) {
            std::cerr << "quen-window: cannot write " << options->screenshot->string() << ".\n";
            return 1;
        }
        std::cout << "quen-window: screenshot " << options->screenshot->string() << "\n";
        return 0;
    }
    return application.exec();
}
