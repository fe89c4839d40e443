#pragma once

#include <QAbstractButton>

namespace vantrel {

// A colour shown in a 20-point rounded square; a click opens the shared colour panel on it, and
// every colour picked there comes back as sRGB components, as long as this swatch is the one
// clicked last and still exists. Components are 0 to 1. Main thread.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    struct Components {
        double red = 1;
        double green = 1;
        double blue = 1;
        double alpha = 1;
        bool operator==(const Components&) const = default;
    };

    explicit ColorSwatch(Components colour, QWidget* parent = nullptr);

    Components colour() const { return colour_; }
    // The owner's colour flows in.
    void setColour(Components colour);

    // A colour picked in the panel: converted to sRGB and written, unless it has no colour at all.
    void applyPanelColour(const QColor& picked);

    QSize sizeHint() const override { return {20, 20}; }

signals:
    void colourChanged(vantrel::ColorSwatch::Components colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Components colour_;
};

}  // namespace vantrel
