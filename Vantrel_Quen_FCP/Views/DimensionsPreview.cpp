/*
 * Paints a scaled-down export frame with a sample caption in the middle of the widget. The
 * constructor connects the model's size, text style and caption style values to update(), so a
 * change schedules a repaint. Each paint asks DimensionsPreviewLayout for a fresh picture and
 * reads colour and font from the model, so no drawing state is kept between paints. The caption is
 * laid out in frame pixels around the origin, and the painter's transform brings it to widget
 * size.
 */
#include "Vantrel_Quen_FCP/Views/DimensionsPreview.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/DimensionsPreviewLayout.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFaceFonts.hpp"
#include "Vantrel_Quen_FCP/Views/StyleObservation.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

// Draws the lines centred on each other, the given spacing apart, the block's centre at (0, 0).
void drawCentredLines(QPainter& painter, const QStringList& lines, const QFont& font, double lineSpacing) {
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height();
    // Spacing counts just between lines: two lines of height 20 with spacing 4 give 44, so the
    // first top is -22. The max keeps an empty list from subtracting one spacing.
    const double total = lines.size() * lineHeight + std::max<qsizetype>(0, lines.size() - 1) * lineSpacing;
    double top = -total / 2;
    painter.setFont(font);
    for (const QString& line : lines) {
        const double width = metrics.horizontalAdvance(line);
        // drawText takes the baseline, not the top of the line, hence the added ascent.
        painter.drawText(QPointF(-width / 2, top + metrics.ascent()), line);
        top += lineHeight + lineSpacing;
    }
}

}  // namespace

DimensionsPreview::DimensionsPreview(std::shared_ptr<AudioModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    const auto redraw = [this](const auto&) { update(); };
    observeValue(this, model_->exportWidth, redraw);
    observeValue(this, model_->exportHeight, redraw);
    observeTextStyle(this, *model_, [this] { update(); });
    observeCaptionStyle(this, *model_, [this] { update(); });
}

void DimensionsPreview::paintEvent(QPaintEvent*) {
    const auto picture = DimensionsPreviewLayout::picture(*model_, {double(width()), double(height())});
    // An empty fitted size leaves nothing to draw, so the widget stays blank.
    if (picture.fitted.width <= 0 || picture.fitted.height <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF frame(QPointF(width() / 2.0 - picture.fitted.width / 2, height() / 2.0 - picture.fitted.height / 2),
                       QSizeF(picture.fitted.width, picture.fitted.height));
    QPainterPath clip;
    clip.addRoundedRect(frame, 8, 8);

    // A soft black shadow 2 points below the frame.
    painter.setPen(Qt::NoPen);
    // The four shapes are nested and each adds 10 % black. Next to the frame all four overlap,
    // about 34 % in total, and the outermost point of the edge gets one layer, which makes the
    // fade.
    for (int ring = 4; ring >= 1; --ring) {
        QPainterPath shadow;
        shadow.addRoundedRect(frame.translated(0, 2).adjusted(-ring, -ring, ring, ring), 8 + ring, 8 + ring);
        painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.4f / 4));
    }

    painter.save();
    // Set before the transform, so the clip is in widget coordinates. Its radius of 8 shapes the
    // visible corners, and it cuts off caption text that runs past the frame.
    painter.setClipPath(clip);
    QPainterPath surface;
    surface.addRoundedRect(frame, 2, 2);
    painter.fillPath(surface, Palette::white(0.08));
    // The text in frame pixels, about the frame's centre, then scaled down with the frame.
    painter.translate(frame.center());
    // The offset follows the scale and is therefore in frame pixels: at a scale of 0.1, an offset
    // of 300 moves the text by 30 in the widget.
    painter.scale(picture.scale, picture.scale);
    painter.translate(0, picture.verticalOffset);
    painter.setPen(QColor::fromRgbF(float(model_->textColorR.get()), float(model_->textColorG.get()),
                                    float(model_->textColorB.get()), float(model_->textColorA.get())));
    const QFont font = FontFaceFonts::face(QString::fromStdString(model_->textFont.get()), picture.fontSize);
    drawCentredLines(painter, QString::fromStdString(picture.text).split('\n'), font, picture.lineSpacing);
    painter.restore();
}

}  // namespace vantrel
