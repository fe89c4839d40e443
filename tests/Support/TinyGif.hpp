#pragma once

// Writes small GIF files for tests: a few frames of one flat colour each, with chosen delays. The
// image data is coded with a clear code before every pixel, so the coder stays trivial while the
// files remain valid GIF89a that any reader decodes. Header-only; any thread.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vantrel::testing {

struct TinyGifFrame {
    int delayCentiseconds = 10;
    std::uint8_t colourIndex = 0;  // 0: black, 1: white
};

inline void writeTinyGif(const std::filesystem::path& file, int width, int height,
                         const std::vector<TinyGifFrame>& frames) {
    std::vector<std::uint8_t> out;
    const auto u16 = [&out](int value) {
        out.push_back(static_cast<std::uint8_t>(value & 0xff));
        out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
    };
    for (char c : std::string("GIF89a")) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    u16(width);
    u16(height);
    out.insert(out.end(), {0xF0, 0, 0});                 // a global table of two colours
    out.insert(out.end(), {0, 0, 0, 0xff, 0xff, 0xff});  // black, white
    for (const TinyGifFrame& frame : frames) {
        out.insert(out.end(), {0x21, 0xF9, 0x04, 0x00});  // graphic control: delay, no transparency
        u16(frame.delayCentiseconds);
        out.insert(out.end(), {0x00, 0x00});
        out.push_back(0x2C);
        u16(0);
        u16(0);
        u16(width);
        u16(height);
        out.push_back(0x00);
        out.push_back(2);  // minimum code size: clear = 4, end = 5, 3-bit codes throughout
        std::vector<std::uint8_t> data;
        std::uint32_t bits = 0;
        int bitCount = 0;
        const auto code = [&](std::uint32_t value) {
            bits |= value << bitCount;
            bitCount += 3;
            while (bitCount >= 8) {
                data.push_back(static_cast<std::uint8_t>(bits & 0xff));
                bits >>= 8;
                bitCount -= 8;
            }
        };
        for (int pixel = 0; pixel < width * height; ++pixel) {
            code(4);
            code(frame.colourIndex);
        }
        code(5);
        if (bitCount > 0) {
            data.push_back(static_cast<std::uint8_t>(bits & 0xff));
        }
        for (std::size_t offset = 0; offset < data.size(); offset += 255) {
            const std::size_t length = std::min<std::size_t>(255, data.size() - offset);
            out.push_back(static_cast<std::uint8_t>(length));
            out.insert(out.end(), data.begin() + static_cast<long>(offset),
                       data.begin() + static_cast<long>(offset + length));
        }
        out.push_back(0x00);
    }
    out.push_back(0x3B);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<long>(out.size()));
}

}  // namespace vantrel::testing
