/*
 * Follows a render job from its text form to the files it writes. Command-line arguments and
 * project JSON are turned into an FxRenderJob, and the frame count and effect length are then
 * derived from that job. Built-in shader names become a timeline that travels as an ordinary
 * parameter value. The last two tests run whole jobs with the test plug-in and look at the PNG
 * files in a temporary folder, while the parsing tests name plug-in files that need not exist.
 */
#include "Hosts/FxHost/FxRenderJob.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Hosts/FxHost/FxLumethBuiltins.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

TEST(FxRenderJob, FramePathsExpandOnlyTheFrameNumber) {
    struct Case {
        const char* pattern;
        std::int64_t frame;
        const char* expected;
    };
    // The width is a minimum, so frame 123 with %02d stays 123. A pattern without a frame
    // placeholder gets a dash and the number before its extension, which keeps frames from
    // overwriting each other. In a%%%03d the first two percent signs stay and only %03d is
    // replaced, giving a%%005.
    const Case cases[] = {
        {"out/f-%04d.png", 7, "out/f-0007.png"},
        {"f%d.png", 12, "f12.png"},
        {"f-%02d.png", 123, "f-123.png"},
        {"out/frame.png", 3, "out/frame-3.png"},
        {"%s-%n-%x/a%%%03d.png", 5, "%s-%n-%x/a%%005.png"},  // other placeholders stay text
        {"%", 1, "%-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(fxFramePath(c.pattern, c.frame), c.expected);
    }
}

TEST(FxRenderJob, ArgumentsOverrideTheProject) {
    testing::TemporaryFolder folder;
    {
        // The inner scope closes the stream, so the file is fully written before the job reads it.
        std::ofstream project(folder / "project.json");
        project << R"({"plugin": "plug.so", "width": 64, "height": 32, "fps": 24, "frames": 10, "surface": "float",
                      "source": {"image": "in.png"}, "wells": {"205": "from.png"},
                      "parameters": {"Mode": "Fill", "Fill Color": [{"time": 0, "value": [1,0,0,1]},
                                                                    {"time": 1, "value": [0,0,1,1]}]},
                      "output": "frames/%03d.png"})";
    }
    // The frame count here replaces the project's 10, while size, rate and surface keep the
    // project's values. A parameter argument reads as name@seconds=value.
    const auto job = fxRenderJobFromArguments({"--project", (folder / "project.json").string(), "--frames", "2",
                                               "--param", "Mode@0.5=Invert", "--no-readback"});
    // Relative paths in a project are resolved against the project file's folder and not the
    // working directory.
    EXPECT_EQ(job.pluginPath, folder / "plug.so");
    EXPECT_EQ(job.settings.width, 64u);
    EXPECT_EQ(job.settings.frameRate, 24);
    EXPECT_EQ(job.settings.surface, FxSurfacePixelFormat::rgbaHalf);
    EXPECT_EQ(job.frameCount, 2);
    EXPECT_EQ(job.sourceKind, FxRenderJob::SourceKind::image);
    EXPECT_EQ(job.sourcePath, folder / "in.png");
    ASSERT_EQ(job.wells.size(), 1u);
    EXPECT_EQ(job.wells[0].first, 205u);
    // Two colour keyframes and one Mode value from the project, plus the Mode key from the
    // arguments. That key is added after the project's value and does not replace it.
    ASSERT_EQ(job.parameters.size(), 4u);
    // Project members come in name order: the keyframes of "Fill Color", then "Mode".
    EXPECT_EQ(job.parameters[0].timeSeconds, 0.0);
    EXPECT_EQ(job.parameters[1].timeSeconds, 1.0);
    EXPECT_EQ(job.parameters[2].nameOrID, "Mode");
    EXPECT_EQ(job.parameters[3].nameOrID, "Mode");
    EXPECT_EQ(job.parameters[3].timeSeconds, 0.5);
    EXPECT_EQ(job.outputPattern, (folder / "frames/%03d.png").string());
    EXPECT_EQ(job.readBack, FxReadBack::skip);
}

TEST(FxRenderJob, RefusesBadProjectsAndArguments) {
    // From the third case on a plug-in is named, so the refusal must come from the option that
    // follows it. Numbers are refused for their range as well as their form: a zero width, zero
    // frames, a negative duration and counts as large as 1e30. The trailing comma in the last case
    // leaves an empty shader name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--plugin"},
        {"--plugin", "p.so", "--size", "12"},
        {"--plugin", "p.so", "--size", "0x10"},
        {"--plugin", "p.so", "--fps", "fast"},
        {"--plugin", "p.so", "--frames", "0"},
        {"--plugin", "p.so", "--frames", "1e30"},
        {"--plugin", "p.so", "--duration", "0"},
        {"--plugin", "p.so", "--duration", "-2"},
        {"--plugin", "p.so", "--duration", "1e12"},
        {"--plugin", "p.so", "--source", "camera"},
        {"--plugin", "p.so", "--well", "From=x.png"},
        {"--plugin", "p.so", "--param", "=1"},
        {"--plugin", "p.so", "--param", "Mode@soon=1"},
        {"--plugin", "p.so", "--project", "/nonexistent/project.json"},
        {"--plugin", "p.so", "--unknown"},
        {"--plugin", "p.so", "--lumeth-builtin", "Frame,Nebula"},
        {"--plugin", "p.so", "--lumeth-builtin", ""},
        {"--plugin", "p.so", "--lumeth-builtin", "Plasma,"},
    };
    for (const auto& arguments : cases) {
        std::string joined;
        for (const auto& a : arguments) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_THROW(fxRenderJobFromArguments(arguments), FxHostError);
    }
    // The project reader is also called directly with JSON: a project that is not an object, a
    // negative width, a zero duration and a keyframe that has a value but no time.
    FxRenderJob job;
    EXPECT_THROW(fxApplyRenderProject(job, nlohmann::json::array(), {}), FxHostError);
    EXPECT_THROW(fxApplyRenderProject(job, {{"width", -3}}, {}), FxHostError);
    EXPECT_THROW(fxApplyRenderProject(job, {{"duration", 0}}, {}), FxHostError);
    EXPECT_THROW(fxApplyRenderProject(job, {{"parameters", {{"Mode", {{{"value", 1}}}}}}}, {}), FxHostError);
}

// --duration is the effect's length, whatever order the options come in; without --frames every
// frame of it from --start is rendered. Without a duration the effect keeps the host's ten seconds,
// or is as long as the frames need.
TEST(FxRenderJob, DurationIsTheEffectsLengthAndFramesFillIt) {
    struct Case {
        std::vector<std::string> options;
        std::int64_t frames;
        double effectSeconds;
    };
    // 400 frames at 10 per second need 40 s, more than the default ten, so the effect grows; 3
    // frames fit and leave it at ten. A 2 s effect started at 0.5 s has 1.5 s left, which is 15
    // frames at 10 per second. A duration shorter than one frame still renders one.
    const Case cases[] = {
        {{}, 1, 10},
        {{"--frames", "3"}, 3, 10},
        {{"--frames", "400", "--fps", "10"}, 400, 40},
        {{"--duration", "2", "--fps", "10"}, 20, 2},
        {{"--fps", "10", "--duration", "2"}, 20, 2},
        {{"--duration", "2", "--fps", "10", "--start", "0.5"}, 15, 2},
        {{"--duration", "2", "--frames", "3"}, 3, 2},
        {{"--duration", "0.01"}, 1, 0.01},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--plugin", "p.so"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::string joined;
        for (const auto& a : c.options) joined += a + " ";
        SCOPED_TRACE(joined);
        const auto job = fxRenderJobFromArguments(arguments);
        EXPECT_EQ(fxRenderJobFrameCount(job), c.frames);
        EXPECT_DOUBLE_EQ(fxRenderJobEffectSeconds(job), c.effectSeconds);
    }
    FxRenderJob project;
    fxApplyRenderProject(project, {{"plugin", "p.so"}, {"fps", 24}, {"duration", 1.5}}, {});
    // 1.5 s at 24 frames per second is 36 frames, the same rule as for arguments.
    EXPECT_EQ(fxRenderJobFrameCount(project), 36);
    EXPECT_DOUBLE_EQ(fxRenderJobEffectSeconds(project), 1.5);
    // Starting exactly at the end leaves no frame to render. The arguments still parse; the error
    // comes when the frames are counted.
    const auto late = fxRenderJobFromArguments({"--plugin", "p.so", "--duration", "2", "--start", "2"});
    EXPECT_THROW(fxRenderJobFrameCount(late), FxHostError);
}

// One built-in is the plug-in's own code lane; several make a rack. Each carries all its sections
// and its card's values.
TEST(FxRenderJob, BuiltInShadersBecomeTheTimeline) {
    const auto job = fxRenderJobFromArguments({"--plugin", "p.so", "--lumeth-builtin", "frame"});
    ASSERT_EQ(job.parameters.size(), 1u);
    // The timeline is addressed by its numeric ID as text, and its value is a JSON string that has
    // to be parsed again.
    EXPECT_EQ(job.parameters[0].nameOrID, std::to_string(kQVTimelineParameterID));
    const auto single = QVTimeline::timelineFromJSON(job.parameters[0].value.get<std::string>());
    ASSERT_TRUE(single);
    EXPECT_TRUE(single->slotGroups.empty());
    const QVLane* code = single->laneWithKey("Lumeth");
    // Stops the test here if the lane or its tabs are absent, since the loop below dereferences
    // both.
    ASSERT_TRUE(code && code->codeTabs);
    std::vector<std::string> tabs;
    for (const auto& tab : *code->codeTabs) tabs.push_back(tab.name);
    EXPECT_EQ(tabs, (std::vector<std::string>{"Common", "Buffer B", "Buffer C", "Buffer D"}));
    const QVLane* size = single->laneWithKey("uSize");
    ASSERT_TRUE(size && size->keyposes.size() == 1);
    EXPECT_EQ(size->keyposes[0].values, std::vector<double>{56});

    // Spaces around the commas are ignored, and a shader may also be named in its builtin. form.
    const QVTimeline rack = fxLumethBuiltinTimeline("Plasma, builtin.frame ,Magic Move");
    // Slots are numbered from 1 in the order of the list, so the third name is reached through
    // slot "3" below.
    EXPECT_EQ(rack.slotGroups.at("~Rack"), (std::vector<std::string>{"1", "2", "3"}));
    // In a rack the lanes are stored under slot keys, so a lookup by the plain key finds nothing.
    // This keeps the values of several shaders apart.
    EXPECT_FALSE(rack.laneWithKey("Lumeth"));
    const QVLane* plasma = rack.laneWithKey(QVSlotLaneKey("~Rack", "1", "Lumeth"));
    ASSERT_TRUE(plasma);
    // A built-in without extra sections has no tabs at all.
    EXPECT_FALSE(plasma->codeTabs);
    ASSERT_TRUE(rack.laneWithKey(QVSlotLaneKey("~Rack", "3", "Lumeth")));
    EXPECT_EQ(rack.laneWithKey(QVSlotLaneKey("~Rack", "3", "uRotation"))->keyposes[0].values,
              (std::vector<double>{14, -22, -9}));
    EXPECT_FALSE(rack.laneWithKey("uRotation"));
}

TEST(FxRenderJob, RendersAKeyframedRangeIntoPNGFrames) {
    testing::TemporaryFolder folder;
    // At 10 frames per second the three frames fall at 0, 0.1 and 0.2 s. The colour keys sit on
    // the first and last, so the middle frame is half red and half blue, about 127.5 in each
    // channel. The out folder is not created here; the job has to make it.
    const auto job = fxRenderJobFromArguments({"--plugin", VANTREL_FX_TEST_PLUGIN, "--size", "16x8", "--fps", "10",
                                               "--frames", "3", "--param", "Mode=Fill", "--param",
                                               "Fill Color@0=1,0,0,1", "--param", "Fill Color@0.2=0,0,1,1",
                                               "--output", (folder / "out" / "f%02d.png").string()});
    const auto report = fxRunRenderJob(job);
    ASSERT_EQ(report.framesRendered, 3);
    ASSERT_EQ(report.written.size(), 3u);
    // Frame numbers start at 0, so the third file is f02.
    EXPECT_EQ(report.written[2], folder / "out" / "f02.png");
    const auto first = fxReadImageFile(report.written[0]);
    EXPECT_EQ(first.rgba[0], 255);
    const auto middle = fxReadImageFile(report.written[1]);
    EXPECT_NEAR(middle.rgba[0], 128, 1);
    EXPECT_NEAR(middle.rgba[2], 128, 1);
}

TEST(FxRenderJob, AFrameThatCannotBeWrittenFailsTheJob) {
    testing::TemporaryFolder folder;
    // A folder stands where frame 1 should go. Frames are encoded on other threads; the failure
    // still reaches the caller, and the frame before it is on disk.
    std::filesystem::create_directories(folder / "out" / "f01.png");
    // Four frames put two more behind the blocked one, so the failure happens while work remains.
    const auto job = fxRenderJobFromArguments({"--plugin", VANTREL_FX_TEST_PLUGIN, "--size", "16x8", "--frames", "4",
                                               "--output", (folder / "out" / "f%02d.png").string()});
    EXPECT_THROW(fxRunRenderJob(job), FxHostError);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "out" / "f00.png"));
}

}  // namespace
}  // namespace vantrel
