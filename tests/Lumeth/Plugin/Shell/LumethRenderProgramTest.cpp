// The shader plug-in as a user renders it: the fxrender program, run as a separate process on the
// plug-in module, with the timeline of a shader written to a file, and what it prints and the PNG
// frames it writes read back.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "Hosts/FxHost/FxFrameSource.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

struct ProgramRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

ProgramRun runProgram(const std::string& arguments) {
    ProgramRun run;
    const std::string command = std::string("\"") + FXRENDER_PROGRAM + "\" --plugin \"" + LUMETH_PLUGIN_MODULE + "\" " +
                                arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, read);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A timeline whose one code lane holds `image` and the given code tabs, written for --param.
std::string timelineFile(const testing::TemporaryFolder& folder, const std::string& image,
                         const nlohmann::json& tabs = nlohmann::json::array(),
                         const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json lane = {
        {"key", "Lumeth"}, {"label", "Lumeth"}, {"code", image}, {"keyposes", nlohmann::json::array()}};
    if (!tabs.empty()) lane["code_tabs"] = tabs;
    nlohmann::json timeline = {{"lanes", {lane}}};
    timeline.update(extra);
    const auto path = folder / "timeline.json";
    std::ofstream(path) << timeline.dump();
    return "--param 9931=@" + path.string();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The error shader's stripes: a dark red with one lighter band.
bool showsTheErrorShader(const FxHostImage& image) {
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        if (image.rgba[i] > 100 && image.rgba[i + 1] < 40 && image.rgba[i + 2] < 40) return true;
    }
    return false;
}

constexpr const char* kArrayShader = "float big[%d];\n"
                                     "void mainImage(out vec4 c, in vec2 p) {\n"
                                     "    big[int(p.x)] = 0.5;\n"
                                     "    c = vec4(big[int(p.y)], 0.0, 0.0, 1.0);\n"
                                     "}\n";

std::string arrayShader(int floats) {
    char text[256];
    std::snprintf(text, sizeof text, kArrayShader, floats);
    return text;
}

// A section with a private array far beyond what the driver compiles in reasonable time is refused
// before the draw: the frame shows the error shader and the log names the array and the limit.
TEST(LumethRenderProgram, ASectionWithTooLargeAPrivateArrayDrawsTheErrorShader) {
    testing::TemporaryFolder folder;
    const ProgramRun run = runProgram("--size 4x4 --frames 1 " + timelineFile(folder, arrayShader(100000)) +
                                      " --output " + (folder / "f%02d.png").string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Image, line 1: big: the section's arrays need 400000 bytes of private memory, and "
                              "16384 bytes (4096 floats) is the limit"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(showsTheErrorShader(fxReadImageFile(folder / "f00.png")));
}

// Compile errors name the section and the line the user wrote, once per run however many frames
// fail, with the hint for shaders in another host's dialect.
TEST(LumethRenderProgram, LogsCompileErrorsAtTheUsersSectionAndLineOnce) {
    const std::string body = "void mainImage(out vec4 c, in vec2 p) {\n    c = vec4(undefinedThing, 0.0, 0.0, 1.0);\n}\n";
    const std::string reading = "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy); }";
    struct Case {
        const char* name;
        std::string image;
        nlohmann::json tabs;
        const char* logged;
    };
    const Case cases[] = {
        {"image", "// #template generator\n// two\n// three\n// four\n" + body, nlohmann::json::array(),
         "[Custom] GLSL transpile failed: Image, line 6: undefinedThing: undeclared identifier"},
        {"image after common", "// #template generator\n" + body,
         nlohmann::json::array({{{"name", "Common"}, {"code", "float one() {\n  return 1.0;\n}"}}}),
         "[Custom] GLSL transpile failed: Image, line 3: undefinedThing: undeclared identifier"},
        {"buffer after common", reading,
         nlohmann::json::array({{{"name", "Common"}, {"code", "// shared\n"}}, {{"name", "Buffer A"}, {"code", body}}}),
         "[Custom] GLSL transpile failed: Buffer A, line 2: undefinedThing: undeclared identifier"},
        {"another host's dialect", "void main() { gl_FragColor = vec4(u_level, 0.0, 0.0, 1.0); }",
         nlohmann::json::array(),
         "Image, line 1: u_level: undeclared identifier - looks like a uniform from another shader host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        const ProgramRun run = runProgram("--size 16x8 --frames 3 " + timelineFile(folder, c.image, c.tabs) +
                                          " --output " + (folder / "f%02d.png").string());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(occurrences(run.output, c.logged), 1u) << run.output;
        EXPECT_EQ(occurrences(run.output, "ERROR: 0:"), 0u) << run.output;
    }
}

// Accumulated motion blur averages its samples in linear light on every surface: a white step in the
// middle of the shutter gives the same frame on 8-bit and on float output.
TEST(LumethRenderProgram, MotionBlurAveragesInLinearLightOnEverySurface) {
    testing::TemporaryFolder folder;
    const std::string step = "void mainImage(out vec4 c, in vec2 p) { c = vec4(vec3(iTime > 0.501 ? 1.0 : 0.0), 1.0); }";
    const auto blur = folder / "blur.json";
    std::ofstream(blur) << R"({"enabled":true,"shutterAngle":180,"samples":4})";
    std::vector<int> greys;
    for (const std::string surface : {"", "--float "}) {
        SCOPED_TRACE(surface);
        const std::string name = surface.empty() ? "b" : "f";
        const ProgramRun run = runProgram("--size 8x4 --fps 25 --frames 1 --start 0.5 " + surface +
                                          timelineFile(folder, step) + " --param 9932=@" + blur.string() +
                                          " --output " + (folder / (name + "%02d.png")).string());
        ASSERT_EQ(run.status, 0) << run.output;
        const FxHostImage frame = fxReadImageFile(folder / (name + "00.png"));
        ASSERT_FALSE(frame.rgba.empty());
        greys.push_back(frame.rgba[0]);
    }
    ASSERT_EQ(greys.size(), 2u);
    EXPECT_NEAR(greys[0], greys[1], 2);
    // Half the shutter white, half black: half the light, 0.5 linear, shown as 188.
    EXPECT_NEAR(greys[0], 188, 3);
}

// iFrame follows one rule in every pass: the shader's time at 60 frames a second. The same code
// counts alike as the Image pass, in a buffer and in a buffer that reads its own last frame, at
// any frame rate.
TEST(LumethRenderProgram, EveryPassCountsFramesAlike) {
    const std::string counting = "void mainImage(out vec4 c, in vec2 p) {\n"
                                 "    c = vec4(0.0, fract(float(iFrame) / 256.0), 0.0, 1.0);\n}\n";
    const std::string feedingBack = "void mainImage(out vec4 c, in vec2 p) {\n"
                                    "    float previous = texture(iChannel0, p / iResolution.xy).r;\n"
                                    "    c = vec4(0.0 * previous, fract(float(iFrame) / 256.0), 0.0, 1.0);\n}\n";
    const std::string showing = "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy); }";
    struct Case {
        const char* name;
        std::string image;
        nlohmann::json tabs;
    };
    const Case cases[] = {
        {"the Image pass", counting, nlohmann::json::array()},
        {"a buffer", showing, nlohmann::json::array({{{"name", "Buffer A"}, {"code", counting}}})},
        {"a buffer reading itself", "// #motionblur native\n" + showing,
         nlohmann::json::array({{{"name", "Buffer A"}, {"code", feedingBack}}})},
    };
    for (const char* fps : {"30", "24"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + fps + " fps");
            testing::TemporaryFolder folder;
            const ProgramRun run = runProgram("--size 8x8 --fps " + std::string(fps) + " --start 0.5 --frames 1 " +
                                              timelineFile(folder, c.image, c.tabs) + " --output " +
                                              (folder / "f%02d.png").string());
            ASSERT_EQ(run.status, 0) << run.output;
            const FxHostImage frame = fxReadImageFile(folder / "f00.png");
            ASSERT_FALSE(frame.rgba.empty());
            // iTime 0.5 gives iFrame 30: green 30/256 of full scale.
            EXPECT_NEAR(frame.rgba[1], 30.0 / 256.0 * 255.0, 1.5);
        }
    }
}

}  // namespace
}  // namespace vantrel
