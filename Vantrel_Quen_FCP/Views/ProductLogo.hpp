#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace vantrel {

// The product's mark, "vantrel-logo.png" of the extension's resource bundle, read once per process;
// a null image when the bundle has none. Main thread.
const QImage& productLogoImage();

// Draws the mark scaled to fit the frame, keeping its proportions, centred; nothing without it.
void paintProductLogo(QPainter& painter, const QRectF& frame);

// The mark at a fixed width, its height following the picture's proportions, drawn at an opacity:
// the faint logo over the root view's header. Takes no space beyond that size. Main thread.
class ProductLogoView : public QWidget {
public:
    ProductLogoView(int width, double opacity, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int width_;
    double opacity_;
};

}  // namespace vantrel
