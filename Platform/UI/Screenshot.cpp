/*
 * Renders a widget into an in-memory image at a fixed density, then writes that as a PNG, making
 * the parent folder first.
 */
#include "Platform/UI/Screenshot.hpp"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <system_error>

namespace vantrel::Screenshot {

namespace {

// Review happens on high-density screens; twice the density shows strokes and text as users see them.
constexpr double kScale = 2.0;

}  // namespace

std::filesystem::path directory() {
    const char* configured = std::getenv("VANTREL_SCREENSHOT_DIR");
    if (configured != nullptr && *configured != '\0') {
        return configured;
    }
    return std::filesystem::path("out") / "screenshots";
}

bool save(QWidget& widget, const std::filesystem::path& file) {
    // A widget never given a size takes its hint. An invalid hint of -1 by -1 grows to 1 by 1, so
    // the image is never empty here.
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized)) {
        widget.resize(widget.sizeHint().expandedTo(QSize(1, 1)));
    }
    widget.ensurePolished();
    QImage image(widget.size() * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    }
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    // A folder that could not be created is not reported above; it shows up as a failed save here.
    return image.save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace vantrel::Screenshot
