// raw-vulkan-frame: draws a user shader's frames straight on Vulkan, with no layer of ours, as the
// whole-process yardstick for fxrender (see RawVulkanFrame.hpp).
//
//   raw-vulkan-frame --shader FILE [--frames N] [--read-back] [--size WxH] [--set NAME=V[,V...]]...

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/RawVulkanFrame.hpp"

namespace {

// Turns the command line into one Settings object, adds the shader file's text to it, and only
// then builds the drawer and runs the timed frame loop. Rejected options print the usage text and
// exit with 2; an unreadable shader file or an exception while drawing exits with 1. Messages and
// the timing line go to stderr.
constexpr const char* kUsage =
    "usage: raw-vulkan-frame --shader FILE [--frames N] [--read-back] [--size WxH] [--set NAME=V[,V...]]...\n"
    "  --shader FILE   a mainImage section with its uniform lines\n"
    "  --frames N      frames to draw, 30 per second of shader time (default 1)\n"
    "  --read-back     copy each frame into host memory\n"
    "  --size WxH      picture size (default 1920x1080)\n"
    "  --set NAME=V,.. the value of one of the shader's uniforms\n";

// Splits at commas, so "0.5,1" gives {0.5, 1}. Empty text gives no values, while a piece that
// doesn't start with a number makes std::stof throw, which main answers with the usage text.
std::vector<float> numbers(const std::string& text) {
    std::vector<float> out;
    std::stringstream stream(text);
    for (std::string piece; std::getline(stream, piece, ',');) out.push_back(std::stof(piece));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using vantrel::bench::RawVulkanFrame;
    RawVulkanFrame::Settings settings;
    long frames = 1;
    std::string shaderPath;
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string& option = arguments[i];
            // An option that needs a value but comes last matches no branch below and ends in the
            // usage text.
            const bool hasValue = i + 1 < arguments.size();
            if (option == "--shader" && hasValue) {
                shaderPath = arguments[++i];
            } else if (option == "--frames" && hasValue) {
                frames = std::stol(arguments[++i]);
            } else if (option == "--read-back") {
                settings.readBack = RawVulkanFrame::ReadBack::copyToHost;
            } else if (option == "--size" && hasValue) {
                const std::string& size = arguments[++i];
                // For "1280x720" the x is at index 4, giving 1280 and 720. Without an x, both
                // lines read the whole text, so "512" means 512 by 512.
                settings.width = std::uint32_t(std::stoul(size.substr(0, size.find('x'))));
                settings.height = std::uint32_t(std::stoul(size.substr(size.find('x') + 1)));
            } else if (option == "--set" && hasValue) {
                const std::string& pair = arguments[++i];
                const auto equals = pair.find('=');
                if (equals == std::string::npos) throw std::invalid_argument(pair);
                // Splits at the first equals sign; a repeated name is appended as another entry,
                // not merged.
                settings.values.emplace_back(pair.substr(0, equals), numbers(pair.substr(equals + 1)));
            } else {
                std::fputs(kUsage, stderr);
                return 2;
            }
        }
    } catch (const std::exception&) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Also catches a missing --shader, which leaves the path empty.
    if (shaderPath.empty() || frames < 1 || settings.width == 0 || settings.height == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream file(shaderPath, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "raw-vulkan-frame: cannot read %s\n", shaderPath.c_str());
        return 1;
    }
    std::ostringstream code;
    code << file.rdbuf();
    settings.userCode = code.str();
    try {
        RawVulkanFrame drawer(settings);
        // Started after the drawer is constructed, so its setup is not counted in the reported
        // seconds.
        const auto start = std::chrono::steady_clock::now();
        // Shader time follows the frame index, not the clock: frame 45 is drawn at 1.5 s however
        // fast the machine is.
        for (long frame = 0; frame < frames; ++frame) drawer.frame(float(frame) / 30.0f);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "raw-vulkan-frame: %ld frames in %.3f s on %s\n", frames, seconds,
                     drawer.deviceName().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
