#pragma once

#include "Platform/UI/SymbolText.hpp"

#include <QAbstractButton>

namespace vantrel {

// A small on/off capsule with a label and an optional symbol; a click flips it. On, it is tinted
// with the accent colour (20 % fill, 40 % edge); off, a faint white capsule. The label never
// truncates: the capsule grows with it. Disabled, it ignores clicks and is drawn at 40 %.
class CapsuleToggle : public QAbstractButton {
public:
    CapsuleToggle(const QString& label, const QString& systemImage, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolText look() const;

    QString systemImage_;
};

}  // namespace vantrel
