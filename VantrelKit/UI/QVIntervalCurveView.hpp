#pragma once

#include <QWidget>

#include "VantrelKit/QVKeyPose.hpp"

namespace vantrel {

// A small picture of an interval: the eased progress from one keypose's value to the next across
// the interval, or a flat line for a hold. Main thread.
class QVIntervalCurveView : public QWidget {
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 64;

    explicit QVIntervalCurveView(QWidget* parent = nullptr);
    void setInterval(const QVInterval& interval);
    const QVInterval& interval() const { return interval_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVInterval interval_;
};

}  // namespace vantrel
