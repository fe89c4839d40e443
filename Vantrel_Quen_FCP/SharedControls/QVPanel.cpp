#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Draws the border above the content without taking its clicks.
class QVPanelBorder : public QWidget {
public:
    QVPanelBorder(QWidget* parent, double cornerRadius) : QWidget(parent), cornerRadius_(cornerRadius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintQVPanelBorder(painter, rect(), cornerRadius_);
    }

private:
    double cornerRadius_;
};

}  // namespace

QPainterPath qvPanelShape(const QRectF& rect, double cornerRadius) {
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

void paintQVPanelBackground(QPainter& painter, const QRectF& rect, double cornerRadius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(qvPanelShape(rect, cornerRadius), Palette::white(0.04));
    painter.restore();
}

void paintQVPanelBorder(QPainter& painter, const QRectF& rect, double cornerRadius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the line width, so the line stays inside the shape and does not widen it.
    painter.setPen(QPen(Palette::withOpacity(Palette::secondary(), 0.15), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(qvPanelShape(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, cornerRadius - 0.5)));
    painter.restore();
}

QVPanel::QVPanel(QWidget* content, double cornerRadius, QWidget* parent)
    : QWidget(parent), content_(content), border_(new QVPanelBorder(this, cornerRadius)), cornerRadius_(cornerRadius) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    border_->raise();
}

void QVPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintQVPanelBackground(painter, rect(), cornerRadius_);
}

void QVPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    border_->setGeometry(rect());
    border_->raise();
    // Widgets clip only to regions, so the content's corners are cut on whole pixels; the region is
    // half a pixel wider than the shape so the anti-aliased border stays whole.
    const QRectF outline = QRectF(rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    setMask(QRegion(qvPanelShape(outline, cornerRadius_ + 0.5).toFillPolygon().toPolygon()));
}

QVPanel* qvPanel(QWidget* content, double cornerRadius) {
    return new QVPanel(content, cornerRadius);
}

}  // namespace vantrel
