#pragma once

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string_view>

#include "VantrelKit/QVTimingGuide.hpp"

class QLabel;
class QPushButton;

namespace vantrel {

// Guides place things in screen points, counted from the bottom-left corner of the widget's
// screen with y up (as viewers report their place to the guide bridge). These convert between
// them and a widget's own coordinates; an empty rectangle stays empty.
QVScreenRect QVScreenRectOfWidgetRect(const QWidget& widget, const QRectF& rect);
QRectF QVWidgetRectOfScreenRect(const QWidget& widget, const QVScreenRect& rect);
FxOSCPoint QVScreenPointOfWidgetPoint(const QWidget& widget, QPointF point);
QPointF QVWidgetPointOfScreenPoint(const QWidget& widget, FxOSCPoint point);

// A guide message as rich text: "<accent>...</accent>" and "<warn>...</warn>" mark words in the
// accent and the warning colour, "<symbol NAME color=accent />" shows the symbol NAME (in that
// colour when given); any other text, tags included, shows as written.
QString QVGuideMessageRichText(std::string_view markup);

// A tour's step over the inspector: a card at the bottom with the step count, its title and text,
// Skip and (for steps that wait for the user) Next, and a highlight round the part of the
// inspector the step is about. The overlay covers its parent and lets the pointer through
// everywhere but the card, so the user does what the step asks. Main thread.
class QVGuideOverlay : public QWidget {
public:
    static constexpr int kCardWidth = 300;

    // A step of a plug-in's own tour. The spotlight is a rectangle of the parent (none when
    // empty), drawn round when circular; the button that moves on shows `nextTitle` and is hidden
    // when that is empty.
    struct Card {
        std::size_t index = 0;
        std::size_t count = 0;
        QString title;
        QString richText;
        QRectF spotlight;
        bool circular = false;
        QString nextTitle;
    };

    explicit QVGuideOverlay(QWidget* parent);
    // Shows the run's current step, highlighting `spotlight` (a widget of the parent, or none).
    void showStep(const QVTimingGuideRun& run, QWidget* spotlight);
    // Shows a step of a plug-in's own tour; its Next and Skip call `next` and `skip` in place of
    // onNext and onSkip until the card is dismissed or a run's step shows.
    void showCard(const Card& card, std::function<void()> next, std::function<void()> skip);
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
    void presentCard();

    QWidget* card_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPointer<QWidget> spotlight_;
    QRectF spotlightRect_;
    bool spotlightCircular_ = false;
    std::function<void()> cardNext_, cardSkip_;
};

}  // namespace vantrel
