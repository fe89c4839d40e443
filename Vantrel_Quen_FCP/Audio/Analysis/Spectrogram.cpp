/*
 * Turns a finished analysis into its two outputs, a file for publishing and an RGB picture for
 * drawing. Both are const and only read the fields, so the same spectrogram can be written and
 * drawn repeatedly. The picture reduces groups of frames to their loudest level per band and looks
 * each level up in a colour table, which is interpolated once from the five stops. The data may
 * hold fewer frames than numFrames states; the picture leaves those at the lowest colour.
 */
#include "Vantrel_Quen_FCP/Audio/Analysis/Spectrogram.hpp"

#include <algorithm>
#include <cmath>

#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSourceError.hpp"
#include "VantrelKit/QVSpectrogramFile.hpp"

namespace vantrel {

// Positions must ascend and cover 0 to 1, because the table takes the first pair of neighbours
// that encloses a level.
const std::array<Spectrogram::PaletteStop, 5> Spectrogram::paletteStops = {{
    {0.00f, 0.02f, 0.02f, 0.08f},
    {0.25f, 0.24f, 0.06f, 0.42f},
    {0.50f, 0.65f, 0.13f, 0.45f},
    {0.75f, 0.96f, 0.44f, 0.20f},
    {1.00f, 0.99f, 0.95f, 0.75f},
}};

const std::array<std::uint8_t, 768>& Spectrogram::paletteLUT() {
    static const std::array<std::uint8_t, 768> table = [] {
        std::array<std::uint8_t, 768> lut{};
        for (int j = 0; j < 256; ++j) {
            const float x = std::clamp(float(j) / 255.0f, 0.0f, 1.0f);
            const PaletteStop* s0 = &paletteStops.front();
            const PaletteStop* s1 = &paletteStops.back();
            // Entry 100 is x = 0.392, between the stops at 0.25 and 0.50, so t = 0.569 and red is
            // 0.24 + 0.41 × 0.569 = 0.473, stored as 120. On a shared stop the first pair wins
            // with t = 1, which gives the same colour as the next pair with t = 0.
            for (std::size_t k = 0; k + 1 < paletteStops.size(); ++k) {
                if (paletteStops[k].position <= x && x <= paletteStops[k + 1].position) {
                    s0 = &paletteStops[k];
                    s1 = &paletteStops[k + 1];
                    break;
                }
            }
            const float t = (x - s0->position) / std::max(s1->position - s0->position, 0.0001f);
            auto channel = [&](float c0, float c1) {
                return std::uint8_t(std::clamp((c0 + (c1 - c0) * t) * 255.0f, 0.0f, 255.0f));
            };
            lut[std::size_t(j) * 3] = channel(s0->red, s1->red);
            lut[std::size_t(j) * 3 + 1] = channel(s0->green, s1->green);
            lut[std::size_t(j) * 3 + 2] = channel(s0->blue, s1->blue);
        }
        return lut;
    }();
    return table;
}

void Spectrogram::write(const std::filesystem::path& url, double timeOffsetSeconds) const {
    std::string reason;
    // The range checks come first because the casts to 32 bits would wrap a count outside them. A
    // count they reject leaves the reason empty, so it is reported as emptySpectrogram.
    const bool written = numFrames >= 0 && numBands >= 0 && numFrames <= std::int64_t(UINT32_MAX) &&
                         numBands <= std::int64_t(UINT32_MAX) &&
                         QVSpectrogramWriteWithWaveform(url, data, std::uint32_t(numFrames), std::uint32_t(numBands),
                                                        waveform, waveform.size(), hopSeconds,
                                                        timelineStart + timeOffsetSeconds, floorDB, ceilingDB,
                                                        waveformSampleRate, &reason);
    if (written) {
        return;
    }
    if (reason.empty()) {
        throw PallixSourceError(PallixSourceError::Kind::emptySpectrogram);
    }
    throw PallixSourceError(PallixSourceError::Kind::writeFailed, reason);
}

Spectrogram::Image Spectrogram::rasterize(std::int64_t maxColumns,
                                          std::optional<std::pair<std::int64_t, std::int64_t>> frameRange,
                                          std::stop_token stop) const {
    std::int64_t lower = 0;
    std::int64_t upper = std::max<std::int64_t>(numFrames, 0);
    if (frameRange) {
        // With 100 frames, a range of -5 to 250 becomes 0 to 100, and a reversed range such as 40
        // to 20 ends as an empty picture below.
        const std::int64_t top = std::max<std::int64_t>(numFrames, 1);
        lower = std::clamp<std::int64_t>(frameRange->first, 0, top);
        upper = std::min(top, std::max<std::int64_t>(frameRange->second, 0));
    }
    // Must stay ahead of the division by numBands that follows.
    if (lower >= upper || data.empty() || numBands <= 0) {
        return {};
    }
    // A range may reach past the frames the data holds; such frames read as silence.
    const std::int64_t framesInData = std::int64_t(data.size()) / numBands;
    const std::int64_t span = upper - lower;
    const std::int64_t width = maxColumns < 1 ? 1 : std::min(maxColumns, span);
    const std::int64_t height = std::max<std::int64_t>(numBands, 1);
    std::vector<std::uint8_t> pixels(std::size_t(width * height * 3), 0);
    const auto& lut = paletteLUT();
    std::vector<float> column(static_cast<std::size_t>(numBands));
    for (std::int64_t i = 0; i < width; ++i) {
        if (i % 256 == 0 && stop.stop_requested()) {
            return {};
        }
        // Neighbouring groups share their boundary, so no frame is lost or used twice: 10 frames
        // in 4 columns give 0–2, 2–5, 5–7 and 7–10, upper ends excluded. As width never exceeds
        // span, each group has at least one frame.
        const std::int64_t s = lower + i * span / width;
        const std::int64_t e = std::max(std::min(upper, lower + (i + 1) * span / width), s + 1);
        std::fill(column.begin(), column.end(), 0.0f);
        for (std::int64_t f = s; f < e && f < framesInData; ++f) {
            const float* row = data.data() + f * numBands;
            for (std::int64_t j = 0; j < numBands; ++j) {
                column[std::size_t(j)] = std::max(column[std::size_t(j)], row[j]);
            }
        }
        for (std::int64_t j = 0; j < numBands; ++j) {
            const auto v = std::size_t(std::clamp(column[std::size_t(j)] * 255.0f, 0.0f, 255.0f));
            // Flips the order, since rows run downwards: of 128 bands, band 0 lands in row 127.
            const std::int64_t r = numBands - 1 - j;
            const std::size_t at = std::size_t(3 * (i + r * width));
            pixels[at] = lut[v * 3];
            pixels[at + 1] = lut[v * 3 + 1];
            pixels[at + 2] = lut[v * 3 + 2];
        }
    }
    return {std::move(pixels), width, height};
}

}  // namespace vantrel
