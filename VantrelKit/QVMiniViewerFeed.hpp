#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxImageTile.hpp"
#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {

// The files through which an instance's render feeds its inspector's mini viewer, in the paths
// QVMiniViewerFeedDescriptorPath and QVMiniViewerFeedRequestPath give:
// - the feed descriptor: the last frame the render published for the mini viewer, as a small JSON
//   descriptor ({"version": 1, "width", "height", "timeSeconds"}) and the frame's RGBA 8-bit
//   pixels, top row first, in a file beside it (the descriptor's path with ".rgba" in place of
//   ".json");
// - the feed request: the clip times the mini viewer would like frames of ({"version": 1,
//   "times": [...]}).
// Files are written atomically and for the user alone (0600). Whatever is read back is checked:
// sizes within kMaxSide, a pixel file of exactly the described size, finite times, at most
// kMaxRequestTimes of them. A missing or bad file reads as nothing. Any thread; one writer per
// file.

struct QVMiniViewerFrame {
    std::uint32_t width = 0, height = 0;
    double timeSeconds = 0;
    std::vector<std::uint8_t> rgba;  // width x height x 4 bytes, top row first
};

inline constexpr std::uint32_t kQVMiniViewerMaxSide = 8192;
inline constexpr std::size_t kQVMiniViewerMaxRequestTimes = 32;

// Publishes a frame; false (logged) when the path is empty, the frame is malformed or the files
// cannot be written.
bool QVMiniViewerFeedPublish(const std::filesystem::path& descriptorPath, const QVMiniViewerFrame& frame);
std::optional<QVMiniViewerFrame> QVMiniViewerFeedLoad(const std::filesystem::path& descriptorPath);
// The published frame as a texture on `device` (RGBA 8-bit, first row the picture's top row), or
// nullptr when there is none.
std::shared_ptr<GPUTexture> QVMiniViewerFeedLoadPrimarySource(const std::filesystem::path& descriptorPath,
                                                              GPUDevice& device);

// What a render hands the mini viewer beside its images; written into the descriptor.
struct QVMiniViewerFeedState {
    std::vector<double> boundaryReqSecs;   // the viewer's pending boundary requests, in seconds
    std::vector<double> boundaryReqFracs;  // the same requests as clip fractions
    bool multiSlotActive = false;
    bool changesOutputSize = false;
    bool linearFloat = false;
    bool fullResolution = false;
    double defaultTag = 0;  // the clip fraction of the render time
    friend bool operator==(const QVMiniViewerFeedState&, const QVMiniViewerFeedState&) = default;
};

// Everything a render published, as the viewer reads it: the primary frame (channel 0), the second
// channel when the render had one, the auxiliary frames (neighbour frames) in order, a missing one
// as nothing, and the state. The descriptor lists the second channel ("channel1": {"width",
// "height"}) and the auxiliary frames ("aux": [{"width", "height"} or null, ...]) beside the state's
// members; their pixels lie beside the descriptor in "<name>.channel1.rgba" and "<name>.aux<k>.rgba".
// Nothing when the primary frame cannot be read; a listed image whose file is missing or of the wrong
// size reads as none.
struct QVMiniViewerFeedInputs {
    QVMiniViewerFrame primary;
    std::optional<QVMiniViewerFrame> channel1;
    std::vector<std::optional<QVMiniViewerFrame>> aux;
    QVMiniViewerFeedState state;
};
std::optional<QVMiniViewerFeedInputs> QVMiniViewerFeedLoadInputs(const std::filesystem::path& descriptorPath);

// The request file that goes with a feed descriptor ("<tag>-miniviewer-feed-<UUID>.json" ->
// "<tag>-miniviewer-request-<UUID>.json" beside it); empty for a path not named like a descriptor.
std::filesystem::path QVMiniViewerFeedRequestPathForDescriptor(const std::filesystem::path& descriptorPath);

// One plug-in instance's publisher: its renders hand it their inputs, and it writes them into the
// feed files above for the instance's mini viewer. Copying pictures off the GPU and into files costs
// a render time, so the feed writes only while a viewer listens: while the request file that goes
// with the descriptor exists (a viewer writes it, even with no times, when it opens, and removes it
// when it closes). Whether or not anyone listens, the feed remembers how many auxiliary textures it
// holds. Reading back happens on the render's thread; the files are written on a background queue,
// the newest inputs replacing any not yet written, so a render never waits for a disk.
//
// Any thread; calls are serialised per feed. A render publishes channel 0 first, then channel 1 and
// the auxiliary textures.
class QVMiniViewerFeed {
public:
    QVMiniViewerFeed();
    ~QVMiniViewerFeed();  // waits for a write in progress
    QVMiniViewerFeed(const QVMiniViewerFeed&) = delete;
    QVMiniViewerFeed& operator=(const QVMiniViewerFeed&) = delete;

    // Channel 0: among `sources`, the first clip tile with a picture (else the first tile with one)
    // becomes the primary frame, at its media time. An empty descriptor path publishes nothing.
    void publish(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                 const std::string& descriptorPath, const QVMiniViewerFeedState& state);
    // Channel 1: the picture of the well `wellParameterID` among `sources`; none when it has none.
    void publishChannel1(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                         FxParameterID wellParameterID);
    // Replaces the auxiliary textures; an empty list clears them.
    void publishAuxTextures(const FxImageTile& destination, const std::vector<std::shared_ptr<GPUTexture>>& textures);

    std::size_t auxTextureCount() const;
    // Returns once everything published so far is in the files (tests; an instance going away).
    void flush();

    struct State;  // the inputs waiting to be written; shared with the queued write

private:
    std::shared_ptr<State> state_;
};

// Writes the mini viewer's wish list of clip times (non-finite times dropped, sorted, each once,
// at most kQVMiniViewerMaxRequestTimes); false when it cannot be written.
bool QVMiniViewerFeedWriteRequest(const std::filesystem::path& requestPath, std::vector<double> times);
// The requested times; empty for a missing or malformed file.
std::vector<double> QVMiniViewerFeedReadRequest(const std::filesystem::path& requestPath);

}  // namespace vantrel
