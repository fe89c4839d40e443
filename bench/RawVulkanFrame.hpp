#pragma once

// The measuring stick for the shader plug-in's frame: the same user shader drawn by a small
// program with no layer of ours, straight on Vulkan.
//
// The user's `mainImage` is wrapped in a fixed prelude: one std140 uniform block holding
// iResolution, iTime, iMouse, iTimeDelta and iFrame, followed by the shader's own `uniform` lines
// (float, int, vec2, vec3, vec4) in the order written, and a `main` that calls `mainImage` with
// the pixel counted from the bottom-left. It is compiled once with glslang to SPIR-V; one graphics
// pipeline draws a full-screen triangle (corners from gl_VertexIndex) into one RGBA 8-bit offscreen
// image whose old contents are not loaded. Each frame writes the uniforms into a host-coherent
// mapped buffer, records the one command buffer afresh, submits it and waits on a fence. With
// read-back, the frame also copies the image into a host-cached buffer.
//
// Generator shaders only: a shader that reads iChannel0..3 is refused. Not for concurrent use.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::bench {

class RawVulkanFrame {
public:
    enum class ReadBack { skip, copyToHost };

    struct Settings {
        std::uint32_t width = 1920;
        std::uint32_t height = 1080;
        std::string userCode;  // the `mainImage` section with its `uniform` lines
        // Values of the shader's own uniforms, by name; components beyond the type's are ignored,
        // missing ones are 0.
        std::vector<std::pair<std::string, std::vector<float>>> values;
        ReadBack readBack = ReadBack::skip;
    };

    // Creates the instance, device, pipeline, image and buffers. Throws std::runtime_error with
    // the compiler's log or the failing call.
    explicit RawVulkanFrame(const Settings& settings);
    ~RawVulkanFrame();
    RawVulkanFrame(const RawVulkanFrame&) = delete;
    RawVulkanFrame& operator=(const RawVulkanFrame&) = delete;

    // Draws one frame at `timeSeconds` and waits for it (and its read-back).
    void frame(float timeSeconds);
    // The last frame read back: width × height RGBA bytes, rows as the image holds them; null
    // without read-back.
    const std::uint8_t* picture() const;
    std::string deviceName() const;

    // The complete fragment shader for `userCode`, as compiled; for tests of the prelude.
    static std::string fragmentSource(std::string_view userCode);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::bench
