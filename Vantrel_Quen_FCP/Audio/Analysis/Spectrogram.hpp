#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

// One analysis of a clip selection on the project timeline: band levels per frame, normalised to
// 0 (at or below floorDB) to 1 (at or above ceilingDB), and a signed mono waveform. A plain value;
// the analysis tab keeps the latest, the source store publishes it and the timeline draws it.
struct Spectrogram {
    std::string id;  // a fresh UUID per analysis, so views tell one analysis from the next
    std::int64_t numFrames = 0;
    std::int64_t numBands = 0;
    double hopSeconds = 0;     // between the starts of two frames
    double timelineStart = 0;  // timeline seconds of frame 0
    // numFrames × numBands values, frame after frame; band 0 is the lowest.
    std::vector<float> data;
    double floorDB = 0;
    double ceilingDB = 0;
    double waveformSampleRate = 0;
    std::vector<float> waveform;  // sample 0 lies at timelineStart

    // Writes the analysis file for publishing (start time timelineStart + timeOffsetSeconds),
    // replacing any file at the path. Throws PallixSourceError: writeFailed with the writer's
    // reason, emptySpectrogram when the writer fails without one.
    void write(const std::filesystem::path& url, double timeOffsetSeconds) const;

    // An RGB picture of a range of frames: one column per group of frames (at most maxColumns;
    // one column when maxColumns < 1), one row per band with the highest band on top, each pixel
    // the group's largest value of its band through paletteLUT(). Rows run from the top, three
    // bytes per pixel, no padding.
    struct Image {
        std::optional<std::vector<std::uint8_t>> pixels;  // nothing for an empty span or a stop
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    // `frameRange` is half-open [lower, upper); without it, every frame. A stop request (checked
    // every 256 columns) gives no pixels and 0 × 0.
    Image rasterize(std::int64_t maxColumns, std::optional<std::pair<std::int64_t, std::int64_t>> frameRange = {},
                    std::stop_token stop = {}) const;

    struct PaletteStop {
        float position;
        float red;
        float green;
        float blue;
    };
    static const std::array<PaletteStop, 5> paletteStops;
    // 256 RGB entries (768 bytes) sampled from the stops; built once, safe on concurrent first use.
    static const std::array<std::uint8_t, 768>& paletteLUT();
};

}  // namespace vantrel
