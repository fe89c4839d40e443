/*
 * Turns fxviewer's arguments into a ViewerCommandLine without opening the plug-in or the clip.
 * parseViewerCommandLine walks the arguments once and stops at the first error or at a help
 * option; the file's helpers check sizes and numbers and build the error result. After the walk it
 * requires a plug-in path and, when no view module was named, looks for one beside the plug-in.
 */
#include "Hosts/ViewerHost/ViewerCommandLine.hpp"

#include "Platform/UI/ToolkitArguments.hpp"

#include <cmath>
#include <system_error>

namespace vantrel {

namespace {

// Reads "1920x1080" and leaves both outputs untouched on failure. Signs reach stol, so the range
// check is what turns away "-5x540".
bool parseSize(const std::string& text, std::uint32_t& width, std::uint32_t& height) {
    const auto cross = text.find('x');
    if (cross == std::string::npos) return false;
    try {
        std::size_t usedWidth = 0, usedHeight = 0;
        const long w = std::stol(text.substr(0, cross), &usedWidth);
        const long h = std::stol(text.substr(cross + 1), &usedHeight);
        // stol stops quietly at the first character it cannot use, so both parts must be used up
        // whole: in "960x540px" it reads 3 of the 5 characters after the cross, and the size is
        // refused.
        if (usedWidth != cross || usedHeight != text.size() - cross - 1) return false;
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
        width = static_cast<std::uint32_t>(w);
        height = static_cast<std::uint32_t>(h);
        return true;
    } catch (const std::exception&) {
        // stol throws on an empty part, as in "x540", and on a number too large for long.
        return false;
    }
}

std::optional<double> parseNumber(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        // stod also accepts "inf" and "nan", which the finite check refuses; "30fps" fails because
        // only two characters were used.
        if (used != text.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Starts from a fresh line, so an error carries none of the options read before it.
ViewerCommandLine failure(std::string message) {
    ViewerCommandLine line;
    line.outcome = ViewerCommandLine::Outcome::error;
    line.message = "fxviewer: " + std::move(message);
    return line;
}

}  // namespace

std::string viewerUsage() {
    return "usage: fxviewer <plug-in module> [--class NAME] [--views VIEW_MODULE] [--clip FILE] [--size WxH] "
           "[--rate FPS] [--duration SECONDS]\n"
           "  --class NAME         the effect to open when the module holds several\n"
           "  --views VIEW_MODULE  the plug-in's view module (default: the one beside it, such as\n"
           "                       LumethViews.so beside Lumeth.so)\n"
           "  --clip FILE          a video or still image under the effect (default: colour bars)\n"
           "  --size WxH           the frame size (default 960x540)\n"
           "  --rate FPS           frames per second (default 30)\n"
           "  --duration SECONDS   the effect's length (default 10)\n";
}

// "plugins/Lumeth.so" leads to "plugins/LumethViews.so". A path ending in a slash has no stem and
// gives nothing.
std::optional<std::filesystem::path> viewerViewModuleBeside(const std::filesystem::path& plugin) {
    if (plugin.stem().empty()) return std::nullopt;
    auto beside = plugin;
    beside.replace_filename(plugin.stem().string() + "Views" + plugin.extension().string());
    // With an error code, a path that cannot be examined counts as no view module instead of
    // throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(beside, error)) return std::nullopt;
    return beside;
}

ViewerCommandLine parseViewerCommandLine(const std::vector<std::string>& arguments) {
    ViewerCommandLine line;
    // The size starts at the default the usage text names; rate and duration keep the values the
    // options are built with.
    line.options.settings.width = 960;
    line.options.settings.height = 540;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.outcome = ViewerCommandLine::Outcome::help;
            line.message = viewerUsage();
            return line;
        }
        if (const std::size_t length = toolkitOptionLength(arguments, i); length != 0) {
            // The loop's own increment adds the last step: for a toolkit option of length 2, i
            // moves on by 1 here and by 1 there.
            i += length - 1;
            continue;
        }
        const bool takesValue = argument == "--class" || argument == "--views" || argument == "--clip" ||
                                argument == "--size" || argument == "--rate" || argument == "--duration";
        if (takesValue && i + 1 >= arguments.size()) return failure(argument + " needs a value\n" + viewerUsage());
        // The next argument is taken as the value whatever it looks like, so "--class --help"
        // names a class called "--help".
        const std::string value = takesValue ? arguments[++i] : std::string();
        if (argument == "--class") {
            line.options.principalClass = value;
        } else if (argument == "--views") {
            line.options.viewModule = value;
        } else if (argument == "--clip") {
            line.clipPath = value;
        } else if (argument == "--size") {
            if (!parseSize(value, line.options.settings.width, line.options.settings.height)) {
                return failure("the size must read like 1920x1080, at most 16384 each way\n");
            }
        } else if (argument == "--rate") {
            const auto rate = parseNumber(value);
            // parseNumber's empty result is tested first, so the value is read only when there is
            // one. 240 itself is accepted, 0 is not.
            if (!rate || !(*rate > 0 && *rate <= 240)) return failure("the rate must be more than 0 and at most 240 frames per second\n");
            line.options.settings.frameRate = *rate;
        } else if (argument == "--duration") {
            const auto duration = parseNumber(value);
            if (!duration || !(*duration > 0 && *duration <= 24 * 3600)) {
                return failure("the duration must be more than 0 and at most a day of seconds\n");
            }
            line.options.settings.durationSeconds = *duration;
        } else if (line.options.plugin.empty() && argument.rfind("--", 0) != 0) {
            line.options.plugin = argument;
        } else {
            return failure("unknown argument " + argument + "\n" + viewerUsage());
        }
    }
    if (line.options.plugin.empty()) return failure("name the plug-in module to open\n" + viewerUsage());
    // A module given with --views is kept without checking here that it exists.
    if (!line.options.viewModule) line.options.viewModule = viewerViewModuleBeside(line.options.plugin);
    return line;
}

}  // namespace vantrel
