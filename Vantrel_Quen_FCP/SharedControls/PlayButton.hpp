#pragma once

#include <QAbstractButton>

namespace vantrel {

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

}  // namespace vantrel
