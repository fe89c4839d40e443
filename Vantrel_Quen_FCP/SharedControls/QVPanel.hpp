#pragma once

#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace vantrel {

// The extension's panel surface: a rounded rectangle filled with white at 4 % and edged by a
// 1-point line in the secondary colour at 15 %, drawn just inside the edge.
QPainterPath qvPanelShape(const QRectF& rect, double cornerRadius);
void paintQVPanelBackground(QPainter& painter, const QRectF& rect, double cornerRadius);
void paintQVPanelBorder(QPainter& painter, const QRectF& rect, double cornerRadius);

// A container that gives its content the panel look: the content is clipped to the rounded
// rectangle, the fill lies behind it and the border over it. Owns the content. Main thread.
class QVPanel : public QWidget {
public:
    QVPanel(QWidget* content, double cornerRadius, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    QWidget* border_;
    double cornerRadius_;
};

// Wraps the content in a panel of that corner radius (12 for a modal's body, 8 for a dropdown).
QVPanel* qvPanel(QWidget* content, double cornerRadius);

}  // namespace vantrel
