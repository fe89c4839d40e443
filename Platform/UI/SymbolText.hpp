#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace vantrel {

// A symbol followed by a text on one line, both centred vertically: the content of most of the
// extension's small buttons, tags and hints. An empty symbol leaves no gap before the text; an
// empty text draws the symbol alone.
struct SymbolText {
    QString symbol;
    double symbolSize = 10;  // points
    QString text;
    QFont font;
    QColor colour;
    int spacing = 4;
    double symbolOffsetX = 0;  // nudges the symbol only, as optical centring needs
    QColor symbolColour = QColor();  // the symbol's own colour; the text's when not valid

    QSize sizeHint() const;
    // Draws the content left-aligned in the rectangle (or centred, when asked).
    void paint(QPainter& painter, const QRect& rect, Qt::Alignment horizontal = Qt::AlignLeft) const;
};

// A widget that shows one SymbolText, padded. Main thread.
class SymbolTextLabel : public QWidget {
public:
    SymbolTextLabel(SymbolText content, QMargins padding = {}, QWidget* parent = nullptr);

    const SymbolText& content() const { return content_; }
    void setContent(SymbolText content);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolText content_;
    QMargins padding_;
};

}  // namespace vantrel
