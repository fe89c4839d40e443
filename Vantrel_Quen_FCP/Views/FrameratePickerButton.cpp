/*
 * Draws a compact button with the current rate and opens a popover with one row per rate. A left
 * press goes to toggleList, which builds the list anew at each opening; a click on a row goes to
 * choose, which stores the rate, closes the list and emits the signal. list_ is the single record
 * of whether the list is open, and it is cleared when the popover reports its dismissal. Rates set
 * by the owner take a separate way in that emits nothing.
 */
#include "Vantrel_Quen_FCP/Views/FrameratePickerButton.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int kContentWidth = 85;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 2;
constexpr double kRowFontSize = 12;

// One rate in the open list: its name on a rounded rectangle tinted while it is the choice.
class RateRow : public QAbstractButton {
public:
    // The tint is fixed when the row is made. That is enough because the rows are rebuilt at each
    // opening and a choice closes the list.
    RateRow(Framerate rate, bool chosen, QWidget* parent) : QAbstractButton(parent), chosen_(chosen) {
        setText(QString::fromStdString(displayName(rate)));
        setFont(Palette::systemFont(kRowFontSize));
        setCursor(Qt::PointingHandCursor);
    }
    bool isChosen() const { return chosen_; }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Of the extra width, 16 is the inset of 8 on each side used in painting, and 24 is free
        // room: a name 40 wide gives a row 80 wide. The extra height leaves 6 above and below the
        // text.
        return {metrics.horizontalAdvance(text()) + 16 + 24, metrics.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (chosen_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::withOpacity(Palette::accent(), 0.12));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        painter.setPen(Palette::primary());
        painter.setFont(font());
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool chosen_;
};

}  // namespace

FrameratePickerButton::FrameratePickerButton(Framerate selection, QWidget* parent)
    : QWidget(parent), selection_(selection) {
    setFont(Palette::systemFont(Palette::kSystemFontSize));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FrameratePickerButton::setSelection(Framerate rate) {
    // No signal is sent from here, so an owner that answers selectionChanged by calling this does
    // not start a loop.
    if (rate != selection_) {
        selection_ = rate;
        update();
    }
}

std::vector<QAbstractButton*> FrameratePickerButton::rows() const {
    std::vector<QAbstractButton*> found;
    if (list_ != nullptr) {
        // Finds buttons at any depth under the popover, so another button added to its content
        // would be returned as a row too.
        for (auto* row : list_->findChildren<QAbstractButton*>()) {
            found.push_back(row);
        }
    }
    return found;
}

QSize FrameratePickerButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The width does not depend on the name: 85 plus two paddings of 8 gives 101, so the settings
    // row does not shift when the rate changes.
    return {kContentWidth + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding};
}

void FrameratePickerButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintQVPanelBackground(painter, rect(), 8);
    paintQVPanelBorder(painter, rect(), 8);
    const QRect content = rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    painter.setPen(Palette::primary());
    painter.setFont(font());
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(displayName(selection_)));
    const double symbol = Palette::kCaption2FontSize;
    Symbols::paint(painter, "chevron.up.chevron.down",
                   QRectF(content.right() - symbol, content.center().y() - symbol / 2, symbol, symbol),
                   Palette::secondary());
}

void FrameratePickerButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        toggleList();
    }
}

void FrameratePickerButton::toggleList() {
    // With the list open, a press on the button closes it and does not build a second one.
    if (list_ != nullptr) {
        list_->close();
        return;
    }
    auto* popover = new Popover(this);
    auto* rowsView = new QWidget;
    auto* stack = new QVBoxLayout(rowsView);
    stack->setContentsMargins(6, 6, 6, 6);
    stack->setSpacing(0);
    for (const auto rate : kAllFramerates) {
        auto* row = new RateRow(rate, rate == selection_, rowsView);
        // The rate is captured by value, as the loop variable is gone by the time of the click.
        // Naming this button as context ends the connection if the button is destroyed.
        connect(row, &QAbstractButton::clicked, this, [this, rate] { choose(rate); });
        stack->addWidget(row);
    }
    popover->setContent(rowsView);
    connect(popover, &Popover::dismissed, this, [this, popover] {
        // The comparison keeps a late dismissal of an old popover from clearing the pointer to a
        // newer one.
        if (list_ == popover) {
            list_ = nullptr;
        }
        // Deletion waits for the event loop, because the popover is still in the middle of
        // emitting this signal, and perhaps one of its rows is still handling its click.
        popover->deleteLater();
    });
    // Stored before showing, so isOpen() and rows() already answer for the list while it appears.
    list_ = popover;
    popover->showAnchored(this, Popover::ArrowEdge::none);
}

void FrameratePickerButton::choose(Framerate rate) {
    // Compared before the new rate is stored; afterwards the two would be equal. Choosing the
    // current rate again closes the list without a signal.
    const bool changed = rate != selection_;
    selection_ = rate;
    update();
    if (list_ != nullptr) {
        list_->close();
    }
    if (changed) {
        // Emitted last, so a receiver that asks for selection() gets the new rate and the list has
        // already been told to close.
        emit selectionChanged(rate);
    }
}

}  // namespace vantrel
