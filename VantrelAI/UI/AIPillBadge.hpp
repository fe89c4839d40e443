#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace vantrel {

// A small capsule badge: an optional symbol and a one-line label in the badge's colour, on the
// same colour at 15 %. Always its natural size. Main thread.
class AIPillBadge : public QWidget {
public:
    AIPillBadge(const QString& label, const QString& systemImage = {}, const QColor& color = {},
                QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QString systemImage_;
    QColor color_;
};

}  // namespace vantrel
