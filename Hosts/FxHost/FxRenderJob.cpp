/*
 * Turns a JSON project and command-line words into one render job, then runs it frame by frame.
 * Parsing fills a job in the order the input comes, so later scalar settings replace earlier ones
 * while parameters and wells pile up in lists. Running first settles the frame count and effect
 * length, then loads the plug-in, applies parameters and wells, opens the clip and steps through
 * time on an integer clock. Rendering stays on the calling thread; PNG encoding is handed to a
 * short queue of futures that is drained before the report is returned.
 */
#include "Hosts/FxHost/FxRenderJob.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Hosts/FxHost/FxLumethBuiltins.hpp"
#include "VantrelKit/QVCustomParams.hpp"

namespace vantrel {

namespace {

// Being noreturn, it lets callers treat the line after a failed check as proof that the check
// passed. Without a detail, the message serves as both texts of the error.
[[noreturn]] void projectError(const std::string& message, const std::string& detail = {}) {
    throw FxHostError(FxHostError::Kind::project, message, detail.empty() ? message : detail);
}

// Reads bytes unchanged, with no newline translation. An empty file gives an empty string: the
// insertion then sets a fail state on the text stream, but str() still works.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) projectError("The file '" + path.string() + "' cannot be read.");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty base leaves a relative path as given, so it is taken from the working directory. With
// base "jobs", "a.png" becomes "jobs/a.png", while "/tmp/a.png" stays as it is.
std::filesystem::path resolve(const std::filesystem::path& base, const std::string& path) {
    const std::filesystem::path given(path);
    return given.is_absolute() || base.empty() ? given : base / given;
}

double positiveNumber(const nlohmann::json& value, const char* name) {
    // The type test comes first because get<double>() throws the JSON library's own exception on a
    // non-number, which would escape as something other than an FxHostError. The negated
    // comparison also refuses NaN.
    if (!value.is_number() || !(value.get<double>() > 0) || !std::isfinite(value.get<double>())) {
        projectError(std::string("\"") + name + "\" must be a positive number.");
    }
    return value.get<double>();
}

// A day of frames at the highest rate a user would ask for; a count past it is a mistake.
constexpr double kMaxFrameCount = 24.0 * 3600 * 1000;
constexpr double kMaxDurationSeconds = 24.0 * 3600;

std::int64_t frameCountFrom(double frames, const char* name) {
    // The lower limit is 0.5 because llround takes halves away from zero: 0.5 becomes 1 frame,
    // while 0.4 would become 0. Checking the upper limit before rounding also keeps the value
    // within what llround can return.
    if (!(frames >= 0.5) || frames > kMaxFrameCount) {
        projectError(std::string(name) + " must give 1 to " + std::to_string(static_cast<std::int64_t>(kMaxFrameCount)) +
                     " frames.");
    }
    return std::llround(frames);
}

double durationFrom(double seconds, const char* name) {
    if (!(seconds > 0) || seconds > kMaxDurationSeconds) {
        projectError(std::string(name) + " must be more than 0 and at most a day of seconds.");
    }
    return seconds;
}

// The text must be a number from start to end: for "10s" stod stops after 2 of 3 characters, so it
// is refused. The words "inf" and "nan", which stod accepts, fall to the finite check, so callers
// can compare the result without minding NaN.
double parseNumber(const std::string& text, const char* option) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(value)) {
        projectError(std::string(option) + " needs a number, not '" + text + "'.");
    }
    return value;
}

// The rfind calls with position 0 are prefix tests, and both prefixes are six characters long,
// hence substr(6). Only the first colon matters, so a path may hold more of them. The path is not
// opened here; a missing file shows up when the job runs.
void setSource(FxRenderJob& job, const std::string& text, const std::filesystem::path& base) {
    if (text == "pattern") {
        job.sourceKind = FxRenderJob::SourceKind::pattern;
    } else if (text.rfind("image:", 0) == 0) {
        job.sourceKind = FxRenderJob::SourceKind::image;
        job.sourcePath = resolve(base, text.substr(6));
    } else if (text.rfind("video:", 0) == 0) {
        job.sourceKind = FxRenderJob::SourceKind::video;
        job.sourcePath = resolve(base, text.substr(6));
    } else {
        projectError("The source must be pattern, image:PATH or video:PATH.", text);
    }
}

FxParameterID parameterIDFromText(const std::string& text) {
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The range is checked before the cast, which would otherwise silently drop the high bits and
    // address another parameter. Text with trailing characters, such as "12a", is refused because
    // only 2 of its 3 characters are used.
    if (used == 0 || used != text.size() || value > 0xffffffffu) projectError("An image well needs a parameter number.", text);
    return static_cast<FxParameterID>(value);
}

}  // namespace

// A member that is absent leaves the job's value alone, so a project can be laid over options
// already read. Members are applied one after another, and an error part way leaves the earlier
// ones in the job.
void fxApplyRenderProject(FxRenderJob& job, const nlohmann::json& project, const std::filesystem::path& base) {
    if (!project.is_object()) projectError("The project file must hold a JSON object.");
    if (auto it = project.find("plugin"); it != project.end()) {
        if (!it->is_string()) projectError("\"plugin\" must be a path.");
        job.pluginPath = resolve(base, it->get<std::string>());
    }
    if (auto it = project.find("class"); it != project.end() && it->is_string()) job.principalClass = it->get<std::string>();
    if (auto it = project.find("width"); it != project.end()) job.settings.width = static_cast<std::uint32_t>(positiveNumber(*it, "width"));
    if (auto it = project.find("height"); it != project.end()) job.settings.height = static_cast<std::uint32_t>(positiveNumber(*it, "height"));
    if (auto it = project.find("fps"); it != project.end()) job.settings.frameRate = positiveNumber(*it, "fps");
    if (auto it = project.find("start"); it != project.end()) {
        if (!it->is_number()) projectError("\"start\" must be a number of seconds.");
        job.startSeconds = it->get<double>();
    }
    if (auto it = project.find("frames"); it != project.end()) {
        // Two checks run in turn: positiveNumber refuses wrong types, zero and negatives, then
        // frameCountFrom applies the limits and rounds, so 2.6 gives 3 frames.
        job.frameCount = frameCountFrom(positiveNumber(*it, "frames"), "\"frames\"");
    }
    if (auto it = project.find("duration"); it != project.end()) {
        job.durationSeconds = durationFrom(positiveNumber(*it, "duration"), "\"duration\"");
    }
    if (auto it = project.find("surface"); it != project.end()) {
        // Comparing the JSON value with a string is simply false for a number or an object, so
        // wrong types reach the error below without a separate type test.
        if (*it == "float") {
            job.settings.surface = FxSurfacePixelFormat::rgbaHalf;
        } else if (*it == "8bit") {
            job.settings.surface = FxSurfacePixelFormat::bgra8;
        } else {
            projectError("\"surface\" must be \"8bit\" or \"float\".");
        }
    }
    if (auto it = project.find("source"); it != project.end()) {
        if (it->is_string()) {
            setSource(job, it->get<std::string>(), base);
        } else if (it->is_object() && it->contains("image") && (*it)["image"].is_string()) {
            // The contains test has to come before the index: on a const JSON object, operator[]
            // must not be given a missing key. The object form is rewritten as "image:PATH" so
            // that setSource handles both spellings.
            setSource(job, "image:" + (*it)["image"].get<std::string>(), base);
        } else if (it->is_object() && it->contains("video") && (*it)["video"].is_string()) {
            setSource(job, "video:" + (*it)["video"].get<std::string>(), base);
        } else {
            projectError("\"source\" must be \"pattern\", {\"image\": path} or {\"video\": path}.");
        }
    }
    if (auto it = project.find("wells"); it != project.end()) {
        if (!it->is_object()) projectError("\"wells\" must map parameter numbers to image paths.");
        for (const auto& [key, value] : it->items()) {
            if (!value.is_string()) projectError("An image well needs an image path.", key);
            job.wells.emplace_back(parameterIDFromText(key), resolve(base, value.get<std::string>()));
        }
    }
    if (auto it = project.find("parameters"); it != project.end()) {
        if (!it->is_object()) projectError("\"parameters\" must map names to values.");
        for (const auto& [key, value] : it->items()) {
            // Only an array whose first element is an object is read as keyframes. An array such
            // as [1, 0, 0] is one plain value, and so is an empty array.
            if (value.is_array() && !value.empty() && value.front().is_object()) {
                for (const auto& keyframe : value) {
                    if (!keyframe.is_object() || !keyframe.contains("time") || !keyframe["time"].is_number() ||
                        !keyframe.contains("value")) {
                        projectError("A keyframe needs a \"time\" in seconds and a \"value\".", key);
                    }
                    // Each keyframe becomes a setting of its own under the same name, so [{"time":
                    // 0, "value": 0}, {"time": 2, "value": 1}] adds two entries, at 0 and 2
                    // seconds.
                    job.parameters.push_back({key, keyframe["value"], false, keyframe["time"].get<double>()});
                }
            } else {
                job.parameters.push_back({key, value, false, std::nullopt});
            }
        }
    }
    if (auto it = project.find("output"); it != project.end()) {
        if (!it->is_string()) projectError("\"output\" must be a path pattern.");
        job.outputPattern = resolve(base, it->get<std::string>()).string();
    }
}

std::string fxRenderUsage() {
    return "usage: fxrender --plugin LIBRARY [options]\n"
           "  --project FILE         read a JSON project (later options override it)\n"
           "  --class NAME           the effect to use when the library holds several\n"
           "  --size WxH             frame size (default 1920x1080)\n"
           "  --fps N                frames per second (default 30)\n"
           "  --start SECONDS        time of the first frame (default 0)\n"
           "  --duration SECONDS     the effect's length (default 10, or as long as the frames need); clip\n"
           "                         fractions are taken of it, and every frame of it from --start is rendered\n"
           "  --frames N             render N frames from --start instead\n"
           "  --source pattern | image:PATH | video:PATH\n"
           "  --well ID=PATH         an image for an image-well parameter\n"
           "  --param NAME=VALUE     a parameter by name or number; NAME@SECONDS=VALUE sets a keyframe;\n"
           "                         a VALUE of @FILE reads the file\n"
           "  --lumeth-builtin NAMES the shader plug-in renders its built-in library entries (Plasma, Frame,\n"
           "                         Magic Move, Color Transform) as their cards show them; several names,\n"
           "                         separated by commas, make a rack in that order\n"
           "  --float                render on 16-bit float surfaces instead of 8-bit\n"
           "  --output PATTERN       where frames go, e.g. out/frame-%04d.png\n"
           "  --no-readback          render without reading frames back (timing)\n"
           "  --list-parameters      print the effect's parameters as JSON and exit\n";
}

// Options are read from left to right, and a project is applied at the place where it is named, so
// it replaces scalar values given before it and yields to those after it.
FxRenderJob fxRenderJobFromArguments(const std::vector<std::string>& arguments) {
    FxRenderJob job;
    // Takes the index by reference and moves it onto the value, so the loop's own increment then
    // lands on the next option. The value is taken whatever it looks like, even when it begins
    // with dashes.
    auto value = [&](std::size_t& i) -> const std::string& {
        if (i + 1 >= arguments.size()) projectError(arguments[i] + " needs a value.");
        return arguments[++i];
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--project") {
            const std::filesystem::path path = value(i);
            // The last argument turns off the parser's exceptions; bad JSON then comes back as a
            // discarded value, which is reported as a project error.
            const auto project = nlohmann::json::parse(readFile(path), nullptr, false);
            if (project.is_discarded()) projectError("The project file is not valid JSON.", path.string());
            // The project's folder is the base for its relative paths. For a bare "job.json" the
            // parent path is empty, and its paths are taken from the working directory.
            fxApplyRenderProject(job, project, path.parent_path());
        } else if (option == "--plugin") {
            job.pluginPath = value(i);
        } else if (option == "--class") {
            job.principalClass = value(i);
        } else if (option == "--size") {
            const std::string& size = value(i);
            const auto x = size.find('x');
            if (x == std::string::npos) projectError("--size needs WIDTHxHEIGHT.", size);
            const double width = parseNumber(size.substr(0, x), "--size");
            const double height = parseNumber(size.substr(x + 1), "--size");
            // The limits are checked while the sizes are still doubles, since converting one that
            // does not fit the integer type is undefined. A fraction is then cut off: 1920.5 gives
            // 1920.
            if (width < 1 || height < 1 || width > 16384 || height > 16384) projectError("--size must be 1 to 16384 each way.");
            job.settings.width = static_cast<std::uint32_t>(width);
            job.settings.height = static_cast<std::uint32_t>(height);
        } else if (option == "--fps") {
            job.settings.frameRate = parseNumber(value(i), "--fps");
            if (!(job.settings.frameRate > 0)) projectError("--fps must be positive.");
        } else if (option == "--start") {
            job.startSeconds = parseNumber(value(i), "--start");
        } else if (option == "--frames") {
            job.frameCount = frameCountFrom(parseNumber(value(i), "--frames"), "--frames");
        } else if (option == "--duration") {
            job.durationSeconds = durationFrom(parseNumber(value(i), "--duration"), "--duration");
        } else if (option == "--source") {
            setSource(job, value(i), {});
        } else if (option == "--well") {
            const std::string& text = value(i);
            const auto equals = text.find('=');
            if (equals == std::string::npos) projectError("--well needs ID=PATH.", text);
            job.wells.emplace_back(parameterIDFromText(text.substr(0, equals)), text.substr(equals + 1));
        } else if (option == "--param") {
            const std::string& text = value(i);
            const auto equals = text.find('=');
            if (equals == std::string::npos || equals == 0) projectError("--param needs NAME=VALUE.", text);
            std::string name = text.substr(0, equals);
            std::string given = text.substr(equals + 1);
            std::optional<double> time;
            // The last @ of the name starts the time, so "a@b@2" is the name "a@b" at 2 seconds.
            // Whatever follows that @ must be a number. An @ in the value plays no part here,
            // because the value was split off first.
            if (const auto at = name.rfind('@'); at != std::string::npos) {
                time = parseNumber(name.substr(at + 1), "--param NAME@SECONDS");
                name = name.substr(0, at);
            }
            if (!given.empty() && given[0] == '@') given = readFile(given.substr(1));
            job.parameters.push_back({name, given, true, time});
        } else if (option == "--lumeth-builtin") {
            // The entries travel as an ordinary setting of the timeline parameter, addressed by
            // its number. It is marked as not from text, so it reaches the host as a JSON value,
            // in its turn among the other settings.
            job.parameters.push_back({std::to_string(kQVTimelineParameterID),
                                      QVTimeline::jsonFromTimeline(fxLumethBuiltinTimeline(value(i))), false, std::nullopt});
        } else if (option == "--float") {
            job.settings.surface = FxSurfacePixelFormat::rgbaHalf;
        } else if (option == "--output") {
            job.outputPattern = value(i);
        } else if (option == "--no-readback") {
            job.readBack = FxReadBack::skip;
        } else if (option == "--list-parameters") {
            job.listParameters = true;
        } else {
            projectError("Unknown option '" + option + "'.\n" + fxRenderUsage());
        }
    }
    // Checked only after all arguments, because the path may come from a project named last.
    // Listing parameters needs it too.
    if (job.pluginPath.empty()) projectError("Name the plug-in with --plugin or in the project.\n" + fxRenderUsage());
    return job;
}

// With frame 7, "out/frame-%04d.png" gives "out/frame-0007.png", and "out/frame.png", which has no
// placeholder, gives "out/frame-7.png".
std::string fxFramePath(const std::string& pattern, std::int64_t frameNumber) {
    // The pattern is the user's text: only this one placeholder is expanded, never as a format.
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        std::size_t j = i + 1;
        int width = 0;
        if (j < pattern.size() && pattern[j] == '0') {
            ++j;
            // The width is a single digit from 1 to 9, so "%0d" is also accepted and pads nothing.
            // In "%12d" or "%012d" no d follows where it is expected, and the scan moves on,
            // leaving that text alone.
            if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9') width = pattern[j++] - '0';
        }
        if (j < pattern.size() && pattern[j] == 'd') {
            std::string number = std::to_string(frameNumber);
            // Zeros are only added, never digits removed: frame 12345 with "%04d" stays "12345".
            // The comparison also keeps the subtraction from going below zero.
            if (static_cast<int>(number.size()) < width) number.insert(0, width - number.size(), '0');
            return pattern.substr(0, i) + number + pattern.substr(j + 1);
        }
    }
    const std::filesystem::path path(pattern);
    auto stem = path.stem().string() + "-" + std::to_string(frameNumber);
    return (path.parent_path() / (stem + path.extension().string())).string();
}

// An explicit count wins outright, and the start is then not compared with the duration. Otherwise
// the rest of the effect is counted: a duration of 10 s from 2 s at 30 fps gives 240 frames.
std::int64_t fxRenderJobFrameCount(const FxRenderJob& job) {
    if (job.frameCount) return *job.frameCount;
    if (!job.durationSeconds) return 1;
    if (!(job.startSeconds < *job.durationSeconds)) projectError("--start must lie before the end of --duration.");
    // A remainder shorter than a frame still gives one frame: from 9.99 s to 10 s at 30 fps is 0.3
    // of a frame, which frameCountFrom would refuse without the max. Other fractions round, so 1 s
    // at 29.97 fps gives 30 frames.
    return frameCountFrom(std::max(1.0, (*job.durationSeconds - job.startSeconds) * job.settings.frameRate),
                          "--duration at this --fps");
}

double fxRenderJobEffectSeconds(const FxRenderJob& job) {
    if (job.durationSeconds) return *job.durationSeconds;
    // Without a duration, the length grows to hold the last frame in full. With a default of 10 s,
    // 120 frames at 30 fps from 8 s need 8 + 4 = 12 s, so the effect lasts 12 s.
    const double needed = job.startSeconds + static_cast<double>(fxRenderJobFrameCount(job)) / job.settings.frameRate;
    return std::max(job.settings.durationSeconds, needed);
}

FxRenderReport fxRunRenderJob(const FxRenderJob& job) {
    auto settings = job.settings;
    // The range is worked out before the plug-in is loaded, so a job whose times make no sense
    // fails without running any plug-in code.
    const std::int64_t frameCount = fxRenderJobFrameCount(job);
    settings.durationSeconds = fxRenderJobEffectSeconds(job);
    FxEffectHost host(FxPlugInLibrary::load(job.pluginPath), job.principalClass, settings);
    FxRenderReport report;
    // Listing returns before any parameter, well or clip is touched, so it works even when the job
    // names images that do not exist, and it creates no folder.
    if (job.listParameters) {
        report.parameterList = nlohmann::json::array();
        for (const auto& definition : host.parameters().definitions()) {
            nlohmann::json entry = {{"id", definition.parameterID},
                                    {"name", definition.name},
                                    {"kind", fxParameterKindName(definition.kind)},
                                    {"flags", definition.flags}};
            if (!definition.menuEntries.empty()) entry["entries"] = definition.menuEntries;
            report.parameterList.push_back(entry);
        }
        return report;
    }
    // One frame is 1000 ticks at any rate, which lets fractional rates run on whole numbers: 29.97
    // fps gives 29970 ticks per second. Rounding guards against a product that lands just below
    // the whole number.
    const std::int32_t timescale = static_cast<std::int32_t>(std::lround(settings.frameRate * 1000));
    for (const auto& setting : job.parameters) {
        std::optional<FxTime> time;
        if (setting.timeSeconds) time = FxTime::fromSeconds(*setting.timeSeconds, timescale);
        // Text from the command line has no type yet, so the host reads it. A string in a project
        // is already a JSON value and goes through setParameter as one.
        if (setting.fromText && setting.value.is_string()) {
            host.setParameterFromText(setting.nameOrID, setting.value.get<std::string>(), time);
        } else {
            host.setParameter(setting.nameOrID, setting.value, time);
        }
    }
    for (const auto& [parameterID, path] : job.wells) {
        host.setImageWell(parameterID, std::make_shared<FxStillFrameSource>(fxReadImageFile(path)));
    }
    std::unique_ptr<FxFrameSource> clip;
    switch (job.sourceKind) {
    case FxRenderJob::SourceKind::pattern:
        clip = std::make_unique<FxTestPatternSource>(settings.width, settings.height);
        break;
    case FxRenderJob::SourceKind::image:
        clip = std::make_unique<FxStillFrameSource>(fxReadImageFile(job.sourcePath, settings.width, settings.height));
        break;
    case FxRenderJob::SourceKind::video:
        clip = std::make_unique<FxVideoFrameSource>(job.sourcePath, settings.width, settings.height);
        break;
    }
    const bool writes = !job.outputPattern.empty() && job.readBack == FxReadBack::read;
    // The folder is made once, before rendering starts, so one that cannot be created stops the
    // job early. A pattern with no folder part needs none.
    if (writes) {
        const auto folder = std::filesystem::path(fxFramePath(job.outputPattern, 0)).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
    }
    // The start is rounded to a tick once and frames are added as integers, so no rounding error
    // builds up over a long run. From 2 s at 30 fps, frame 3 is at 60000 + 3000 = 63000 ticks of
    // 1/30000 s, or 2.1 s.
    const auto firstValue = static_cast<std::int64_t>(std::llround(job.startSeconds * timescale));
    const auto started = std::chrono::steady_clock::now();
    // Encoding a PNG takes longer than rendering its frame, so frames are encoded on other threads
    // while the next ones render; at most a few wait at a time, which bounds the memory they hold.
    // The first failure is thrown once the frames before it are written.
    std::deque<std::future<void>> encoding;
    // hardware_concurrency may return 0 when the count is unknown. The minimum of 2 lets one
    // encode go on while the next frame renders.
    const std::size_t maxEncoding = std::max(2u, std::thread::hardware_concurrency());
    for (std::int64_t frame = 0; frame < frameCount; ++frame) {
        const FxTime time{firstValue + frame * 1000, timescale};
        auto image = host.renderFrame(time, *clip, job.readBack);
        if (writes) {
            // File numbers count from 0 wherever the start lies, so a run from 2 s still begins
            // with frame 0. The path is listed before its file is written.
            report.written.emplace_back(fxFramePath(job.outputPattern, frame));
            // The task owns copies of what it needs: the path is copied because the list of
            // written paths may move its elements as it grows, and the image is moved in because
            // the local one ends with this pass. The launch policy forces a thread; the default
            // could put the work off until get().
            encoding.push_back(std::async(std::launch::async, [path = report.written.back(), image = std::move(image)] {
                fxWritePNG(path, image);
            }));
            if (encoding.size() >= maxEncoding) {
                // Waits for the oldest encode and rethrows its exception here. If this or a render
                // throws, destroying the queue still waits for the encodes under way, because
                // futures from std::async block in their destructors.
                encoding.front().get();
                encoding.pop_front();
            }
        }
        ++report.framesRendered;
    }
    // Draining comes before the clock is read, so the reported time includes the last encodes, and
    // a failure among them is thrown instead of returning a report.
    for (; !encoding.empty(); encoding.pop_front()) encoding.front().get();
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

}  // namespace vantrel
