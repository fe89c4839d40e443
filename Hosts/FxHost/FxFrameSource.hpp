#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace vantrel {

// An 8-bit RGBA picture, rows top-down, tightly packed.
struct FxHostImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Where the frames of a clip (or an image well) come from. One thread at a time.
class FxFrameSource {
public:
    virtual ~FxFrameSource() = default;
    // The picture at `seconds` from the clip's start; false when there is none (past the end of a
    // video, for instance).
    virtual bool frameAt(double seconds, FxHostImage& frame) = 0;
};

// The same picture at every time.
class FxStillFrameSource final : public FxFrameSource {
public:
    explicit FxStillFrameSource(FxHostImage image) : image_(std::move(image)) {}
    bool frameAt(double, FxHostImage& frame) override;

private:
    FxHostImage image_;
};

// Colour bars with a white bar that moves across the picture once per second, so consecutive
// frames differ.
class FxTestPatternSource final : public FxFrameSource {
public:
    FxTestPatternSource(std::uint32_t width, std::uint32_t height);
    bool frameAt(double seconds, FxHostImage& frame) override;

private:
    FxHostImage bars_;
};

// Decoded frames of a video file: the frame shown at each time, scaled to the given size.
// Throws FxHostError input when the file cannot be opened or has no video.
class FxVideoFrameSource final : public FxFrameSource {
public:
    FxVideoFrameSource(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);
    ~FxVideoFrameSource() override;
    bool frameAt(double seconds, FxHostImage& frame) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Reads a PNG, JPEG or other still image, scaled to the given size when both are non-zero. Throws
// FxHostError input.
FxHostImage fxReadImageFile(const std::filesystem::path& path, std::uint32_t width = 0, std::uint32_t height = 0);
// Writes a PNG. Throws FxHostError output.
void fxWritePNG(const std::filesystem::path& path, const FxHostImage& image);

}  // namespace vantrel
