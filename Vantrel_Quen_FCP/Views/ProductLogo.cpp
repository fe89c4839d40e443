/*
 * Loads one logo picture and draws it, either into a given frame or as a widget of its own. Size
 * hint and painting share the same cached image, so without a picture the widget still gets a size
 * and paints nothing.
 */
#include "Vantrel_Quen_FCP/Views/ProductLogo.hpp"

#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"

#include <QPainter>

#include <cmath>

namespace vantrel {

const QImage& productLogoImage() {
    // The lambda runs on the first call only. A null result is kept as well, so a picture that
    // could not be read is not tried again.
    static const QImage image = [] {
        const auto bundle = FCPNativePasteboardBuilder::extensionBundle();
        return bundle ? QImage(QString::fromStdString((*bundle / "vantrel-logo.png").string())) : QImage();
    }();
    return image;
}

void paintProductLogo(QPainter& painter, const QRectF& frame) {
    const QImage& image = productLogoImage();
    if (image.isNull() || frame.isEmpty()) {
        return;
    }
    QSizeF fitted = image.size();
    fitted.scale(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

ProductLogoView::ProductLogoView(int width, double opacity, QWidget* parent)
    : QWidget(parent), width_(width), opacity_(opacity) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

QSize ProductLogoView::sizeHint() const {
    const QImage& image = productLogoImage();
    if (image.isNull() || image.width() == 0) {
        return {width_, width_};
    }
    // A width of 100 with a 400 x 200 picture gives 100 * 200 / 400 = 50; the cast to double keeps
    // the fraction until lround.
    return {width_, static_cast<int>(std::lround(double(width_) * image.height() / image.width()))};
}

void ProductLogoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity_);
    paintProductLogo(painter, rect());
}

}  // namespace vantrel
