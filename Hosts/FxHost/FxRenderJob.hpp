#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Hosts/FxHost/FxEffectHost.hpp"

namespace vantrel {

// One run of the headless renderer: which plug-in, which parameter values, which source frames,
// which time range, where the frames go. Read from a JSON project file, from command-line
// arguments, or both (arguments after the project override it).
//
// Project file members, all optional but "plugin":
//   "plugin": path of the plug-in library; "class": its principal class (needed when it has several)
//   "width", "height", "fps", "start" (seconds), "frames", "duration" (seconds: the effect's length)
//   "surface": "8bit" or "float"
//   "source": "pattern" | {"image": path} | {"video": path}
//   "wells": {"<parameter ID>": image path}
//   "parameters": {"<name or ID>": value, or [{"time": seconds, "value": value}, ...] for keyframes}
//   "output": a frame path pattern such as "out/frame-%04d.png"
// Relative paths are taken from the project file's folder.
struct FxRenderJob {
    enum class SourceKind { pattern, image, video };
    struct ParameterSetting {
        std::string nameOrID;
        nlohmann::json value;
        bool fromText = false;  // a command-line value, read by the parameter's kind
        std::optional<double> timeSeconds;
    };

    std::filesystem::path pluginPath;
    std::string principalClass;
    FxEffectHost::Settings settings;
    double startSeconds = 0;
    // Frames to render; without it, every frame of the effect from the start when a duration is
    // given, else one. See fxRenderJobFrameCount.
    std::optional<std::int64_t> frameCount;
    // The effect's length on the time line, which its clip fractions are taken of; without it, the
    // host's ten seconds or as long as the frames need. See fxRenderJobEffectSeconds.
    std::optional<double> durationSeconds;
    SourceKind sourceKind = SourceKind::pattern;
    std::filesystem::path sourcePath;
    std::vector<std::pair<FxParameterID, std::filesystem::path>> wells;
    std::vector<ParameterSetting> parameters;
    std::string outputPattern;  // empty: frames are rendered but not written
    FxReadBack readBack = FxReadBack::read;
    bool listParameters = false;
};

// Reads a project. Throws FxHostError project with what is wrong.
void fxApplyRenderProject(FxRenderJob& job, const nlohmann::json& project, const std::filesystem::path& baseFolder);
// Reads command-line arguments (without the program name); "--project FILE" reads a project in
// place. Throws FxHostError project.
FxRenderJob fxRenderJobFromArguments(const std::vector<std::string>& arguments);
std::string fxRenderUsage();

// The frames the job renders and the effect's length in seconds, as described above. Throws
// FxHostError project when they make no sense together (a start at or past the end of the effect,
// more frames than a job can render).
std::int64_t fxRenderJobFrameCount(const FxRenderJob& job);
double fxRenderJobEffectSeconds(const FxRenderJob& job);

// The file name for a frame: the pattern's first "%d" or "%0Nd" (N up to 9) becomes the frame
// number; a pattern without one gets "-<number>" before its extension. Other text is kept as is.
std::string fxFramePath(const std::string& pattern, std::int64_t frameNumber);

struct FxRenderReport {
    std::int64_t framesRendered = 0;
    double seconds = 0;  // wall time of the frame loop
    std::vector<std::filesystem::path> written;
    nlohmann::json parameterList;  // filled when the job asked to list parameters
};

// Loads the plug-in, sets the parameters, renders every frame and writes the PNGs. Throws
// FxHostError and GPUError.
FxRenderReport fxRunRenderJob(const FxRenderJob& job);

}  // namespace vantrel
