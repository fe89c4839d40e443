#pragma once

#include <QCheckBox>

namespace vantrel {

// A checkbox in the extension's look: a 14-point rounded box filled with its tint and a white tick
// when on, an outline in the secondary colour when off, followed by its label. Disabled, or asked
// to look faded (a group whose members are only partly on), it draws at half strength. Main thread.
class TintedCheckBox : public QCheckBox {
public:
    explicit TintedCheckBox(const QString& label = {}, QWidget* parent = nullptr);
    void setTint(const QColor& tint);
    void setLabelColour(const QColor& colour);
    void setFaded(bool faded);
    bool isFaded() const { return faded_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    QColor tint_;
    QColor labelColour_;
    bool faded_ = false;
};

}  // namespace vantrel
