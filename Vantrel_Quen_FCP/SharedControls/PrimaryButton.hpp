#pragma once

#include "Platform/UI/SymbolText.hpp"

#include <QAbstractButton>

namespace vantrel {

// The prominent full-width button: an accent-filled rounded rectangle (radius 8) with an optional
// symbol and a white label centred, 6 points of padding above and below. Disabled, it is drawn
// muted and takes no clicks. The label is shown as given. Main thread.
class PrimaryButton : public QAbstractButton {
public:
    PrimaryButton(const QString& label, const QString& systemImage, double fontSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolText look() const;

    QString systemImage_;
    double fontSize_;
};

}  // namespace vantrel
