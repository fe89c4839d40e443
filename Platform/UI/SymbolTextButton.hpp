#pragma once

#include "Platform/UI/SymbolText.hpp"

#include <QAbstractButton>

namespace vantrel {

// A borderless button whose whole look is a symbol and a text, padded; the padded rectangle takes
// the clicks. The base of the views' link-like buttons. Main thread.
class SymbolTextButton : public QAbstractButton {
public:
    SymbolTextButton(SymbolText content, QMargins padding, QWidget* parent = nullptr);

    const SymbolText& content() const { return content_; }
    void setContent(SymbolText content);
    // Dims the whole content, for a button that shows it cannot act now.
    void setContentOpacity(double opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolText content_;
    QMargins padding_;
    double opacity_ = 1;
};

}  // namespace vantrel
