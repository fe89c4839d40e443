/*
 * Draws vector paths and pictures into an in-memory Cairo image and converts pixels between
 * Cairo's layout and plain RGBA bytes. Path calls add to the current path of one Cairo context;
 * fill, stroke or clip then uses it up with the colour, transform and clip in force at that
 * moment. The read-out methods walk the same surface through forEachPixel and return copies, so
 * drawing can go on afterwards. PNG reading and writing use surfaces of their own and need no
 * canvas. Cairo holds 32-bit premultiplied ARGB words, so each crossing to RGBA reorders channels,
 * and straight alpha also needs a multiplication or division.
 */
#include "Platform/Graphics/VectorCanvas.hpp"

#include <algorithm>
#include <numbers>

#include <cairo.h>

namespace vantrel {

// Owns one reference to the surface and one to the context. Keeping the Cairo handles here spares
// users of the header from including Cairo.
struct VectorCanvas::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    ~Impl() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

cairo_fill_rule_t cairoRule(VectorCanvas::FillRule rule) {
    return rule == VectorCanvas::FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

}  // namespace

// The surface is made from the clamped members, not the parameters, so a 0 x 5 request gives a 1 x
// 5 image and the read-out buffers sized from width_ and height_ match it.
VectorCanvas::VectorCanvas(std::uint32_t width, std::uint32_t height)
    : width_(std::max(width, 1u)), height_(std::max(height, 1u)), impl_(std::make_unique<Impl>()) {
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width_), static_cast<int>(height_));
    impl_->cr = cairo_create(impl_->surface);
    cairo_set_antialias(impl_->cr, CAIRO_ANTIALIAS_GOOD);
}

// Defaulted here rather than in the header because unique_ptr can only delete Impl where the type
// is complete.
VectorCanvas::~VectorCanvas() = default;

void VectorCanvas::translate(double x, double y) { cairo_translate(impl_->cr, x, y); }
void VectorCanvas::scale(double x, double y) { cairo_scale(impl_->cr, x, y); }
void VectorCanvas::save() { cairo_save(impl_->cr); }
void VectorCanvas::restore() { cairo_restore(impl_->cr); }
// Cairo saves the graphics state when a group starts and restores it when the group ends, so
// transform, clip and colour changes made inside a layer end with it. Each begin needs its
// matching end, nested properly with save and restore.
void VectorCanvas::beginTransparencyLayer() { cairo_push_group(impl_->cr); }
void VectorCanvas::endTransparencyLayer(double alpha) {
    // The finished layer becomes the current source and stays so after the paint; set a colour
    // again before drawing further shapes.
    cairo_pop_group_to_source(impl_->cr);
    cairo_paint_with_alpha(impl_->cr, alpha);
}
void VectorCanvas::moveTo(double x, double y) { cairo_move_to(impl_->cr, x, y); }
void VectorCanvas::lineTo(double x, double y) { cairo_line_to(impl_->cr, x, y); }
void VectorCanvas::curveTo(double x1, double y1, double x2, double y2, double x, double y) {
    cairo_curve_to(impl_->cr, x1, y1, x2, y2, x, y);
}
void VectorCanvas::closePath() { cairo_close_path(impl_->cr); }
void VectorCanvas::rectangle(double x, double y, double width, double height) {
    cairo_rectangle(impl_->cr, x, y, width, height);
}

void VectorCanvas::roundedRectangle(double x, double y, double width, double height, double radius) {
    // The radius is held to half the shorter side so that opposite corners can't overlap: a 100 x
    // 40 rectangle asked for radius 30 gets 20. A negative radius becomes 0, which leaves square
    // corners.
    const double r = std::clamp(radius, 0.0, std::min(width, height) / 2.0);
    cairo_t* cr = impl_->cr;
    // Without a new sub-path, the first arc would be joined by a line to wherever the path last
    // ended. The arcs run top right, bottom right, bottom left, top left, and Cairo adds the
    // straight sides between them by itself.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - r, y + r, r, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + width - r, y + height - r, r, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + r, y + height - r, r, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

void VectorCanvas::ellipse(double x, double y, double width, double height) {
    cairo_t* cr = impl_->cr;
    // A unit circle is added under a temporary scale. Path points are transformed as they are
    // added, so the restore keeps the ellipse but drops the scale, and a later stroke isn't drawn
    // with a stretched pen.
    cairo_save(cr);
    cairo_translate(cr, x + width / 2, y + height / 2);
    cairo_scale(cr, width / 2, height / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void VectorCanvas::setColor(double red, double green, double blue, double alpha) {
    cairo_set_source_rgba(impl_->cr, red, green, blue, alpha);
}

void VectorCanvas::fill(FillRule rule) {
    cairo_set_fill_rule(impl_->cr, cairoRule(rule));
    cairo_fill(impl_->cr);
}

// Cairo applies the transform in force at the time of the stroke to the line width: after scale(2,
// 2), a width of 3 covers 6 pixels.
void VectorCanvas::stroke(double lineWidth, LineCap cap, LineJoin join) {
    cairo_t* cr = impl_->cr;
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                           : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                    : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                            : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                      : CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

void VectorCanvas::clip(FillRule rule) {
    cairo_set_fill_rule(impl_->cr, cairoRule(rule));
    // The new clip is intersected with the current one, so repeated calls can only shrink the
    // drawable area. To widen it again, call save() before clipping and restore() after.
    cairo_clip(impl_->cr);
}

void VectorCanvas::drawImage(std::span<const std::uint8_t> premultipliedRGBA, std::uint32_t width,
                             std::uint32_t height, double x, double y, double rectWidth, double rectHeight) {
    // The product is computed in size_t so that large pictures don't wrap in 32 bits; the exact
    // match keeps the row loop inside the span. A zero-sized rectangle would give a scale that
    // can't be inverted, which puts a Cairo context into a lasting error state.
    if (width == 0 || height == 0 || premultipliedRGBA.size() != std::size_t{width} * height * 4 ||
        rectWidth == 0.0 || rectHeight == 0.0) {
        return;
    }
    cairo_surface_t* picture =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return;
    }
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (std::uint32_t row = 0; row < height; ++row) {
        // Rows are stepped by Cairo's stride in bytes, which may be larger than width * 4.
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        const std::uint8_t* in = &premultipliedRGBA[std::size_t{row} * width * 4];
        for (std::uint32_t column = 0; column < width; ++column, in += 4) {
            // Colours are premultiplied already, so the bytes are only repacked: R, G, B, A of 10,
            // 20, 30, 80 in hex become the word 80102030.
            out[column] =
                (std::uint32_t{in[3]} << 24) | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        }
    }
    // Cairo must be told that the pixels were changed behind its back before the surface is used
    // as a source.
    cairo_surface_mark_dirty(picture);
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Maps picture pixels onto the rectangle: 32 pixels into a rectWidth of 64 scale by 2. With a
    // negative rectWidth the picture extends to the left of x, mirrored.
    cairo_scale(cr, rectWidth / width, rectHeight / height);
    // Must come after the translate and scale, because Cairo fixes a source to the transform in
    // force when it is set.
    cairo_set_source_surface(cr, picture, 0, 0);
    // Padding keeps the picture's edge pixels opaque instead of fading them into the outside.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    // Drops this function's own reference; the restore has already put the earlier source back.
    cairo_surface_destroy(picture);
}

namespace {

// Calls `pixel(x, y, argb)` for every pixel of the surface (native-endian premultiplied ARGB).
template <typename Visit>
void forEachPixel(cairo_surface_t* surface, Visit&& pixel) {
    // Completes pending drawing so that the memory read below is up to date.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
    const auto height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::uint32_t x = 0; x < width; ++x) pixel(x, y, row[x]);
    }
}

// Native-endian premultiplied ARGB rows to straight RGBA, top row first.
std::vector<std::uint8_t> straightRGBA(cairo_surface_t* surface) {
    const auto width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
    const auto height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    forEachPixel(surface, [&](std::uint32_t x, std::uint32_t y, std::uint32_t p) {
        const std::uint32_t a = p >> 24;
        std::uint8_t* o = &out[(static_cast<std::size_t>(y) * width + x) * 4];
        // Undoes the premultiplication, with a / 2 added to round to nearest: c = 64 at a = 128
        // gives (16320 + 64) / 128 = 128. Zero alpha gives 0 instead of dividing by zero, and the
        // cap covers a colour value greater than its alpha.
        auto straight = [a](std::uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
        o[0] = static_cast<std::uint8_t>(straight((p >> 16) & 0xff));
        o[1] = static_cast<std::uint8_t>(straight((p >> 8) & 0xff));
        o[2] = static_cast<std::uint8_t>(straight(p & 0xff));
        o[3] = static_cast<std::uint8_t>(a);
    });
    return out;
}

}  // namespace

std::vector<std::uint8_t> VectorCanvas::rgba() const { return straightRGBA(impl_->surface); }

std::vector<std::uint8_t> VectorCanvas::premultipliedRGBA() const {
    std::vector<std::uint8_t> out(std::size_t{width_} * height_ * 4);
    // Only reorders bytes; the casts keep the low 8 bits of each shifted word. Going through
    // rgba() would add a rounding step.
    forEachPixel(impl_->surface, [&](std::uint32_t x, std::uint32_t y, std::uint32_t p) {
        std::uint8_t* o = &out[(std::size_t{y} * width_ + x) * 4];
        o[0] = static_cast<std::uint8_t>(p >> 16);
        o[1] = static_cast<std::uint8_t>(p >> 8);
        o[2] = static_cast<std::uint8_t>(p);
        o[3] = static_cast<std::uint8_t>(p >> 24);
    });
    return out;
}

std::vector<std::uint8_t> VectorCanvas::alpha() const {
    std::vector<std::uint8_t> out(std::size_t{width_} * height_);
    forEachPixel(impl_->surface, [&](std::uint32_t x, std::uint32_t y, std::uint32_t p) {
        out[std::size_t{y} * width_ + x] = static_cast<std::uint8_t>(p >> 24);
    });
    return out;
}

bool writePNGImage(const RGBAImage& image, const std::filesystem::path& file) {
    // The loop below indexes the bytes by width and height alone, so a buffer of another length is
    // refused before a surface is made.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return false;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width), static_cast<int>(image.height));
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            // Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. The
            // result can't exceed the alpha, as Cairo's format requires. At alpha 0 the colour
            // becomes 0, so colours of fully transparent pixels don't survive the file.
            auto premultiplied = [a = p[3]](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (std::uint32_t{p[3]} << 24) | (premultiplied(p[0]) << 16) | (premultiplied(p[1]) << 8) |
                     premultiplied(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

std::optional<RGBAImage> readPNGImage(const std::filesystem::path& file) {
    // Cairo returns a surface object even when loading fails, with the failure in its status, so
    // the destroy below runs on both paths.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
    const bool readable = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                          cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    std::optional<RGBAImage> image;
    if (readable) {
        image = RGBAImage{static_cast<std::uint32_t>(cairo_image_surface_get_width(surface)),
                          static_cast<std::uint32_t>(cairo_image_surface_get_height(surface)), straightRGBA(surface)};
    }
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace vantrel
