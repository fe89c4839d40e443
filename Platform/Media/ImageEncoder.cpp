/*
 * Turns RGBA pixels into an in-memory JPEG one row at a time, dropping alpha on the way. Fatal
 * libjpeg errors jump back into the encoding function, which then returns nothing.
 */
#include "Platform/Media/ImageEncoder.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace vantrel {
namespace {

// libjpeg reports errors through a callback that must not return: it jumps back here.
// The output buffer lives here too, in memory rather than in locals a jump could leave stale.
struct ErrorManager {
    // Must stay the first member: onError casts libjpeg's pointer to this base back to the whole
    // ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

[[noreturn]] void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeJPEG(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                    std::uint32_t height, double quality) {
    // A 2 × 3 picture must bring exactly 24 bytes, so the row reads below stay in range.
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return std::nullopt;
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    // Set before the first libjpeg call that can fail, so the jump has a valid target.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(errors.buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &errors.buffer, &errors.size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // libjpeg takes whole percentages: 0.856 becomes 86, and 1.7 is clamped to 100.
    jpeg_set_quality(&info, static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0)), TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* source = &rgba[std::size_t{info.next_scanline} * width * 4];
        for (std::uint32_t x = 0; x < width; ++x) std::copy_n(source + x * 4, 3, &row[x * 3]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress.
    std::vector<std::uint8_t> out(errors.buffer, errors.buffer + errors.size);
    jpeg_destroy_compress(&info);
    std::free(errors.buffer);
    return out;
}

}  // namespace vantrel
