#include "Platform/Fonts/TextMeasurer.hpp"

#include "Platform/Fonts/FontManager.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <hb-ft.h>
#include <hb.h>
#include <stdexcept>

namespace vantrel {

struct TextMeasurer::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = nullptr;
    bool requested = false;

    ~Impl() {
        if (buffer != nullptr) hb_buffer_destroy(buffer);
        if (font != nullptr) hb_font_destroy(font);
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    bool open(const FontManager::FontFile& file) {
        if (face != nullptr) {
            FT_Done_Face(face);
            face = nullptr;
        }
        return FT_New_Face(library, file.path.c_str(), file.faceIndex, &face) == 0;
    }
};

TextMeasurer::TextMeasurer(const std::string& postScriptName, double sizePoints) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) {
        throw std::runtime_error("The font engine could not start.");
    }
    if (auto file = FontManager::fontFile(postScriptName); file && impl_->open(*file)) {
        impl_->requested = true;
    } else if (auto fallback = FontManager::systemFontFile(); !fallback || !impl_->open(*fallback)) {
        throw std::runtime_error("No font is installed to measure text with.");
    }
    // 72 dots per inch: one pixel is one point, so advances come out in points (26.6 fixed point).
    const auto size = static_cast<FT_F26Dot6>(std::max(sizePoints, 0.0) * 64.0);
    FT_Set_Char_Size(impl_->face, 0, size, 72, 72);
    impl_->font = hb_ft_font_create_referenced(impl_->face);
    impl_->buffer = hb_buffer_create();
}

TextMeasurer::~TextMeasurer() = default;

bool TextMeasurer::usesRequestedFont() const { return impl_->requested; }

double TextMeasurer::advanceWidth(std::string_view text) const {
    if (text.empty()) {
        return 0;
    }
    hb_buffer_clear_contents(impl_->buffer);
    hb_buffer_add_utf8(impl_->buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(impl_->buffer);
    hb_shape(impl_->font, impl_->buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(impl_->buffer, &count);
    double width = 0;
    for (unsigned int i = 0; i < count; ++i) {
        width += positions[i].x_advance / 64.0;
    }
    return width;
}

}  // namespace vantrel
