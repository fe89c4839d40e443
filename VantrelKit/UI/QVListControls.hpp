#pragma once

#include <QColor>
#include <QToolButton>
#include <QWidget>

#include <string>

namespace vantrel {

// Small controls of the kit's list rows (layer lists, chains of entries): an icon button, a
// symbol glyph, a name label that truncates at the tail, and a decoration view that lets clicks
// through. Each draws one symbol of the symbol set at the row's point size. Main thread.

// A borderless button showing a symbol in a tint.
class QVListIconButton : public QToolButton {
public:
    QVListIconButton(std::string symbol, double pointSize, QColor tint, QWidget* parent = nullptr);
    const std::string& symbolName() const { return symbol_; }
    QColor tint() const { return tint_; }
    void setTint(QColor tint);

private:
    std::string symbol_;
    double pointSize_;
    QColor tint_;
};

// A symbol drawn in a tint, centred in the view.
class QVListGlyphView : public QWidget {
public:
    QVListGlyphView(std::string symbol, QColor tint, QWidget* parent = nullptr);
    const std::string& symbolName() const { return symbol_; }
    QColor tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    QColor tint_;
};

// One line of text, left aligned, cut with an ellipsis at the tail when it does not fit (give it
// a maximum width to bound it).
class QVListNameLabel : public QWidget {
public:
    QVListNameLabel(QString text, double pointSize, QColor color, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QColor textColor() const { return color_; }
    void setTextColor(QColor color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};

// A view that only decorates: it never takes a click. It paints a horizontal gradient between
// two colours at an opacity (0 hides it), as edge shadows of a scrolling row do.
class QVListPassthroughView : public QWidget {
public:
    QVListPassthroughView(QColor from, QColor to, QWidget* parent = nullptr);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor from_, to_;
    double opacity_ = 0;
};

}  // namespace vantrel
