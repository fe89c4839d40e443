#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "VantrelKit/QVTimingGuide.hpp"

class QLabel;
class QPushButton;

namespace vantrel {

// A tour's step over the inspector: a card at the bottom with the step count, its title and text,
// Skip and (for steps that wait for the user) Next, and a highlight round the part of the
// inspector the step is about. The overlay covers its parent and lets the pointer through
// everywhere but the card, so the user does what the step asks. Main thread.
class QVGuideOverlay : public QWidget {
public:
    static constexpr int kCardWidth = 300;

    explicit QVGuideOverlay(QWidget* parent);
    // Shows the run's current step, highlighting `spotlight` (a widget of the parent, or none).
    void showStep(const QVTimingGuideRun& run, QWidget* spotlight);
    // Hides the card and the highlight.
    void dismiss();
    bool cardVisible() const;

    QPushButton* nextButton() const { return next_; }
    QPushButton* skipButton() const { return skip_; }
    QLabel* titleLabel() const { return title_; }

    std::function<void()> onNext;
    std::function<void()> onSkip;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutCard();

    QWidget* card_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPointer<QWidget> spotlight_;
};

}  // namespace vantrel
