/*
 * Measures text by opening one font face with FreeType, shaping strings with HarfBuzz and summing
 * the glyph advances. The constructor does the setup in a fixed order: library, face, character
 * size, then the HarfBuzz font and buffer that advanceWidth reuses. capHeight bypasses shaping and
 * scales unscaled font figures by the stored size.
 */
#include "Platform/Fonts/TextMeasurer.hpp"

#include "Platform/Fonts/FontManager.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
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
    double sizePoints = 0;

    // Releases in reverse order of creation, since the HarfBuzz font refers to the face and the
    // face belongs to the library. The null checks matter when the constructor throws halfway,
    // leaving later members unset.
    ~Impl() {
        if (buffer != nullptr) hb_buffer_destroy(buffer);
        if (font != nullptr) hb_font_destroy(font);
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    bool open(const FontManager::FontFile& file) {
        // A second call, as for the fallback font, closes the earlier face first.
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
    // A named font that is found but fails to open also leads to the fallback, and requested then
    // stays false.
    if (auto file = FontManager::fontFile(postScriptName); file && impl_->open(*file)) {
        impl_->requested = true;
    } else if (auto fallback = FontManager::systemFontFile(); !fallback || !impl_->open(*fallback)) {
        throw std::runtime_error("No font is installed to measure text with.");
    }
    // 72 dots per inch: one pixel is one point, so advances come out in points (26.6 fixed point).
    impl_->sizePoints = std::max(sizePoints, 0.0);
    // 12 points become 768 units of 1/64 point; a finer fraction is cut off.
    const auto size = static_cast<FT_F26Dot6>(impl_->sizePoints * 64.0);
    FT_Set_Char_Size(impl_->face, 0, size, 72, 72);
    // Created after the size is set, because HarfBuzz takes its scale from the face at this
    // moment.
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
    // Needs the text already in the buffer: direction and script are guessed from its characters,
    // and the whole text is shaped as one run.
    hb_buffer_guess_segment_properties(impl_->buffer);
    hb_shape(impl_->font, impl_->buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(impl_->buffer, &count);
    double width = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // An advance of 480 adds 7.5 points.
        width += positions[i].x_advance / 64.0;
    }
    return width;
}

double TextMeasurer::capHeight() const {
    FT_Face face = impl_->face;
    const auto* metrics = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The OS/2 table carries sCapHeight only from version 2 on. With 700 units of 1000 per em, a
    // 12-point font gives 8.4 points.
    if (metrics != nullptr && metrics->version >= 2 && metrics->sCapHeight > 0 && face->units_per_EM > 0) {
        return impl_->sizePoints * metrics->sCapHeight / face->units_per_EM;
    }
    // Unscaled, so small sizes are not rounded to whole pixels by hinting.
    if (face->units_per_EM > 0 && FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE) == 0 &&
        face->glyph->metrics.horiBearingY > 0) {
        return impl_->sizePoints * face->glyph->metrics.horiBearingY / face->units_per_EM;
    }
    return impl_->sizePoints * 0.7;
}

}  // namespace vantrel
