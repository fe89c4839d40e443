/*
 * Wraps a content widget in a frameless vertical scroll area and paints a black gradient over its
 * top and bottom edges. The scroll bar is the shared state: shadowOpacities() turns its value, the
 * content height and the viewport height into two strengths, and the overlay asks for them at each
 * paint. Scroll bar signals schedule those repaints, while an event filter on the viewport keeps
 * the overlay at its size. Resizing recuts the rounded mask, and showing the view queues the
 * scroll to the target row.
 */
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The two bands over the visible area, redrawn whenever the list scrolls or resizes.
class ShadowBands : public QWidget {
public:
    // A child of the viewport: it stays over the visible area while the content moves under it.
    ShadowBands(ScrollShadowView& owner, QWidget& viewport, double shadowHeight)
        : QWidget(&viewport), owner_(owner), shadowHeight_(shadowHeight) {
        // The overlay covers the whole viewport, so without this flag it would swallow every click
        // and hover meant for the rows below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        viewport.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            setGeometry(static_cast<QWidget*>(watched)->rect());
            // The content is a sibling inside the viewport, so the overlay is put back on top of
            // it.
            raise();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        if (shadowHeight_ <= 0) {
            return;
        }
        const auto opacities = owner_.shadowOpacities();
        QPainter painter(this);
        const QRectF top(0, 0, width(), shadowHeight_);
        QLinearGradient topFade(top.topLeft(), top.bottomLeft());
        // The strength scales the alpha: at 0.5 it is 255 * 0.15 * 0.5 = 19.1, cut to 19. The
        // bottom band reaches 76 at full strength.
        topFade.setColorAt(0, QColor(0, 0, 0, static_cast<int>(255 * 0.15 * opacities.top)));
        topFade.setColorAt(1, Qt::transparent);
        painter.fillRect(top, topFade);
        const QRectF bottom(0, height() - shadowHeight_, width(), shadowHeight_);
        QLinearGradient bottomFade(bottom.topLeft(), bottom.bottomLeft());
        bottomFade.setColorAt(0, Qt::transparent);
        bottomFade.setColorAt(1, QColor(0, 0, 0, static_cast<int>(255 * 0.3 * opacities.bottom)));
        painter.fillRect(bottom, bottomFade);
    }

private:
    ScrollShadowView& owner_;
    double shadowHeight_;
};

}  // namespace

ScrollShadowView::ScrollShadowView(QWidget* content, double shadowHeight, double cornerRadius, QWidget* parent)
    : QWidget(parent), scrollArea_(new QScrollArea(this)), cornerRadius_(cornerRadius) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    Palette::useThinScrollBars(*scrollArea_);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->viewport()->setAutoFillBackground(false);
    scrollArea_->setWidget(content);
    // QScrollArea::setWidget() turns background filling on for its widget, so this must come after
    // that call.
    content->setAutoFillBackground(false);
    layout->addWidget(scrollArea_);
    shadows_ = new ShadowBands(*this, *scrollArea_->viewport(), shadowHeight);
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, shadows_, qOverload<>(&QWidget::update));
    // Content that grows or shrinks can change the distance to the end without moving the scroll
    // value, so the range is watched as well.
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::rangeChanged, shadows_, qOverload<>(&QWidget::update));
}

ScrollShadowRules::Opacities ScrollShadowView::shadowOpacities() const {
    const QWidget* content = scrollArea_->widget();
    if (content == nullptr) {
        return {};
    }
    // The content's top edge is given relative to the viewport: scrolled down by 120, it lies at
    // -120.
    return ScrollShadowRules::opacities(
        ScrollShadowRules::ContentFrame{static_cast<double>(-scrollArea_->verticalScrollBar()->value()),
                                        static_cast<double>(content->height())},
        scrollArea_->viewport()->height());
}

void ScrollShadowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list and its bands are cut to the rounded rectangle together.
    const QRectF outline = QRectF(rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    // Edges and radius grow by the same half pixel, which leaves the centres of the corner arcs
    // where they were. A region holds whole pixels, so the polygon is rounded to integers.
    setMask(QRegion(qvPanelShape(outline, cornerRadius_ + 0.5).toFillPolygon().toPolygon()));
}

void ScrollShadowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!scrollTarget_) {
        return;
    }
    // After the first layout, once the row has its place in the content.
    QTimer::singleShot(0, this, [this] {
        // The row is held weakly and may be gone by the time the timer fires, so it is tested
        // again.
        if (!scrollTarget_ || scrollArea_->widget() == nullptr) {
            return;
        }
        const QPoint inContent = scrollTarget_->mapTo(scrollArea_->widget(), QPoint(0, scrollTarget_->height() / 2));
        // A row centred at 500 in a viewport 300 high gives 350. The scroll bar clamps the value
        // to its range, so rows near either end stop short of the middle.
        scrollArea_->verticalScrollBar()->setValue(inContent.y() - scrollArea_->viewport()->height() / 2);
    });
}

}  // namespace vantrel
