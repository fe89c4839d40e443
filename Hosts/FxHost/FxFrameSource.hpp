#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

// An 8-bit RGBA picture, rows top-down, tightly packed.
struct FxHostImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// A part of a picture, in pixels from its top-left corner.
struct FxPictureRegion {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool empty() const { return width == 0 || height == 0; }
    bool operator==(const FxPictureRegion&) const = default;
};

// A picture a source hands out.
struct FxSourcePicture {
    const FxHostImage* image = nullptr;  // held by the source until its next call; null when there is none
    std::uint64_t serial = 0;            // unique in the process: another serial, another picture
    FxPictureRegion changed;             // what differs from the picture the caller holds (see pictureAt)
};

// Where the frames of a clip (or an image well) come from. One thread at a time.
class FxFrameSource {
public:
    virtual ~FxFrameSource() = default;
    // The picture at `seconds` from the clip's start; no image when there is none (past the end of
    // a video, for instance). `since` is the serial of a picture of this source the caller still
    // holds, or 0: the answer's `changed` is the part that differs from it, nothing for the same
    // picture, the whole picture when `since` is not the source's latest. A host that keeps its copy
    // of a picture updates only that part.
    virtual FxSourcePicture pictureAt(double seconds, std::uint64_t since = 0) = 0;
    // A copy of the picture at `seconds`; false when there is none.
    bool frameAt(double seconds, FxHostImage& frame);

protected:
    // A serial no picture of any source had before.
    static std::uint64_t nextSerial();
};

// The same picture at every time.
class FxStillFrameSource final : public FxFrameSource {
public:
    explicit FxStillFrameSource(FxHostImage image) : image_(std::move(image)), serial_(nextSerial()) {}
    FxSourcePicture pictureAt(double seconds, std::uint64_t since = 0) override;

private:
    FxHostImage image_;
    std::uint64_t serial_;
};

// Colour bars with a white bar that moves across the picture once per second, so consecutive
// frames differ. Each call repaints only where the bar was and where it goes.
class FxTestPatternSource final : public FxFrameSource {
public:
    FxTestPatternSource(std::uint32_t width, std::uint32_t height);
    FxSourcePicture pictureAt(double seconds, std::uint64_t since = 0) override;

private:
    FxHostImage picture_;                    // the bars with the white bar where the last call put it
    std::optional<std::uint32_t> barStart_;  // none before the first call
    std::uint64_t serial_ = 0;
};

// Decoded frames of a video file: the frame shown at each time, scaled to the given size.
// Throws FxHostError input when the file cannot be opened or has no video.
class FxVideoFrameSource final : public FxFrameSource {
public:
    FxVideoFrameSource(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);
    ~FxVideoFrameSource() override;
    FxSourcePicture pictureAt(double seconds, std::uint64_t since = 0) override;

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
