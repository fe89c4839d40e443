#pragma once

#include "Vantrel_Quen_FCP/SharedControls/SymbolText.hpp"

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

// The round translucent play / pause button of a transcript row, `diameter` points wide.
class PlayButton : public QAbstractButton {
public:
    PlayButton(double diameter, QWidget* parent = nullptr);

    bool isPlaying() const { return isPlaying_; }
    void setPlaying(bool isPlaying);

    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    double diameter_;
    bool isPlaying_ = false;
};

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
