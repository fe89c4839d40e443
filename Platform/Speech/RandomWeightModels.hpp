#pragma once

#include <cstdint>
#include <filesystem>

namespace vantrel {

// Random-weight models in the speech engines' own file formats. Tests run the real loading and
// decoding code on them, and the headless caption host falls back to one where no real model can
// be downloaded: it decodes random words, but every step around it runs for real. Any thread.

// Sizes of a random-weight Whisper model in whisper.cpp's GGML file layout. The defaults make a
// model of a few megabytes that loads and decodes in milliseconds; baseDimensions() has the layer
// sizes of the published "base" model (about 150 MB).
struct TinyWhisperDimensions {
    std::int32_t audioState = 8;
    std::int32_t audioHeads = 2;
    std::int32_t audioLayers = 1;
    std::int32_t textState = 8;
    std::int32_t textHeads = 2;
    std::int32_t textLayers = 1;
    std::int32_t textContext = 32;  // decoding stops after half of it: 16 tokens a window
    std::int32_t vocabulary = 51865;  // the multilingual vocabulary size, so language codes resolve
    std::int32_t mels = 80;
    std::int32_t textTokens = 50257;  // tokens the file spells out: 121 to the end-of-text id

    static TinyWhisperDimensions baseDimensions() { return {512, 8, 6, 512, 8, 6, 448, 51865}; }
};

// Writes a Whisper model with normally distributed weights (fixed seed) to `path`. Its text tokens
// are short ASCII words, so whatever it decodes is printable. Throws std::runtime_error when the
// file cannot be written.
void writeTinyWhisperModel(const std::filesystem::path& path, const TinyWhisperDimensions& dimensions = {});

// Writes a tiny random-weight Parakeet TDT transducer (10 tokens) in whisper.cpp's Parakeet GGML
// layout to `path`. Throws std::runtime_error when the file cannot be written.
void writeTinyParakeetModel(const std::filesystem::path& path);

}  // namespace vantrel
