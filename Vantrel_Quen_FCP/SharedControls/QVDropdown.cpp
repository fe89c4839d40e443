/*
 * Shows the current choice in a compact panel and keeps a popover list in step with the model.
 * Clicks on the control or a row, moves within the window and dismissals go to the model first;
 * syncList then opens, rebuilds or closes the popover to match the model's open state. The looks
 * are addressed by the model's option indices, so both must keep the same order. Event filters on
 * the control and its ancestors notice scrolling, which moves an ancestor rather than the control
 * itself.
 */
#include "Vantrel_Quen_FCP/SharedControls/QVDropdown.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int kSymbolSize = 10;  // the caption-2 text style's symbols
constexpr int kListMinimumWidth = 150;
constexpr int kListPadding = 6;

QColor iconColour(const QVDropdown::ItemLook& look) {
    return look.color.value_or(Palette::secondary());
}

// One row of the open list: the item's symbol in a 14-point column, its label, tinted when its
// value is the selection. A click chooses it.
class QVDropdownRow : public QWidget {
public:
    QVDropdownRow(const QVDropdown::ItemLook& look, bool tinted, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), look_(look), tinted_(tinted), onClick_(std::move(onClick)) {
        setObjectName(QStringLiteral("QVDropdownRow"));
        setFont(Palette::systemFont(12));
        setCursor(Qt::PointingHandCursor);
    }

    bool isTinted() const { return tinted_; }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        int width = 8 + metrics.horizontalAdvance(look_.label) + 8 + 8;
        if (!look_.icon.isEmpty()) {
            // Matches the painted symbol column of 14 and the gap of 4 after it.
            width += 14 + 4;
        }
        return {width, metrics.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (tinted_) {
            painter.fillPath(qvPanelShape(rect(), 8), Palette::withOpacity(Palette::accent(), 0.12));
        }
        QRect content = rect().adjusted(8, 6, -8, -6);
        if (!look_.icon.isEmpty()) {
            const QRect column(content.left(), content.top(), 14, content.height());
            Symbols::paint(painter, look_.icon.toStdString(),
                           QRectF(0, 0, kSymbolSize, kSymbolSize)
                               .translated(column.center() - QPointF(kSymbolSize / 2.0, kSymbolSize / 2.0)),
                           iconColour(look_));
            // QRect::right() is the last pixel inside, hence the 1: a column from 8, 14 wide, ends
            // at 21, and the label starts at 26.
            content.setLeft(column.right() + 1 + 4);
        }
        painter.setPen(Palette::primary());
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, look_.label);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // The callback closes the list, which deletes this row later: nothing may follow it.
            onClick_();
        }
    }

private:
    QVDropdown::ItemLook look_;
    bool tinted_;
    std::function<void()> onClick_;
};

}  // namespace

QVDropdown::QVDropdown(std::unique_ptr<QVChoiceSelection> choices, std::vector<ItemLook> looks, QWidget* parent)
    : QWidget(parent), model_(std::move(choices)), looks_(std::move(looks)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize QVDropdown::sizeHint() const {
    // The model may have no option to show; the label is then empty and the minimum width of 60
    // applies.
    const auto shown = model_.shownOption();
    const QString label = shown ? looks_[*shown].label : QString();
    int width = 8 + QFontMetrics(Palette::systemFont(11, QFont::Medium)).horizontalAdvance(label) + 4 + kSymbolSize + 8;
    if (shown && !looks_[*shown].icon.isEmpty()) {
        width += kSymbolSize + 4;
    }
    return {std::max(width, 60), kHeight};
}

void QVDropdown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintQVPanelBackground(painter, rect(), 8);
    paintQVPanelBorder(painter, rect(), 8);

    QRect content = rect().adjusted(8, 0, -8, 0);
    const auto shown = model_.shownOption();
    const auto symbolBox = [&](int left) {
        return QRectF(left, content.center().y() + 0.5 - kSymbolSize / 2.0, kSymbolSize, kSymbolSize);
    };
    if (shown && !looks_[*shown].icon.isEmpty()) {
        Symbols::paint(painter, looks_[*shown].icon.toStdString(), symbolBox(content.left()),
                       iconColour(looks_[*shown]));
        content.setLeft(content.left() + kSymbolSize + 4);
    }
    // Placed from the right edge, where the 1 makes up for QRect::right() being inclusive. In a
    // control 100 wide the content ends at 91, the chevron spans 82 to 92, and the label may run
    // to 78.
    const QRectF chevron = symbolBox(content.right() + 1 - kSymbolSize);
    Symbols::paint(painter, "chevron.up.chevron.down", chevron, Palette::secondary());
    content.setRight(static_cast<int>(chevron.left()) - 4);
    if (shown) {
        painter.setFont(Palette::systemFont(11, QFont::Medium));
        painter.setPen(Palette::primary());
        const QString label =
            painter.fontMetrics().elidedText(looks_[*shown].label, Qt::ElideRight, std::max(0, content.width()));
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

void QVDropdown::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    model_.clickControl();
    syncList();
}

// The ancestors are looked up on each show, since the control may have been placed in a new parent
// while hidden. The position is reported at once so the model knows where later moves start from.
void QVDropdown::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchAncestors();
    reportWindowPosition();
}

bool QVDropdown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move) {
        reportWindowPosition();
    } else if (event->type() == QEvent::ParentChange) {
        // A new parent anywhere along the chain changes which widgets can move the control, so the
        // whole chain is gathered again.
        watchAncestors();
    }
    return QWidget::eventFilter(watched, event);
}

void QVDropdown::watchAncestors() {
    // Drops the old filters first, so a former ancestor no longer reports moves. The guarded
    // pointers turn null for ancestors already destroyed, and those are skipped.
    for (const auto& ancestor : watchedAncestors_) {
        if (ancestor) {
            ancestor->removeEventFilter(this);
        }
    }
    watchedAncestors_.clear();
    // Scrolling moves some ancestor, not the control itself; the top-level window's own moves do
    // not move the control within it.
    for (QWidget* widget = this; widget != nullptr && !widget->isWindow(); widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watchedAncestors_.emplace_back(widget);
    }
}

void QVDropdown::reportWindowPosition() {
    if (window() == nullptr) {
        return;
    }
    // The model decides whether a move closes the list, so its state is compared before and after;
    // an unchanged state needs no rebuild.
    const bool wasOpen = model_.isOpen();
    model_.controlMovedTo(mapTo(window(), QPoint(0, 0)).y());
    if (wasOpen != model_.isOpen()) {
        syncList();
    }
}

void QVDropdown::refresh() {
    // The width hint depends on the shown label and symbol, so a new selection can change it.
    updateGeometry();
    update();
    if (popover_ && popover_->isVisible()) {
        // Rebuild the rows so the tint follows the new selection.
        syncList();
    }
}

void QVDropdown::syncList() {
    update();
    if (!model_.isOpen()) {
        if (popover_) {
            Popover* closing = popover_;
            // Cleared before close(), so that a dismissal signalled by the closing popover fails
            // the comparison in the handler below and is not taken for one by the system.
            popover_ = nullptr;
            closing->close();
            // Deletion is deferred because this can run inside a click on a row that the popover
            // holds.
            closing->deleteLater();
        }
        return;
    }
    if (!popover_) {
        popover_ = new Popover(this);
        // The handler remembers which popover it was connected for, so a late signal from an
        // earlier one cannot close its successor.
        connect(popover_, &Popover::dismissed, this, [this, popover = popover_.data()] {
            if (popover_ == popover) {
                model_.dismissedBySystem();
                syncList();
            }
        });
    }
    // The rows take their tint when constructed, so every call with the list open builds a new
    // set.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    rows->setSpacing(0);
    for (std::size_t index = 0; index < looks_.size(); ++index) {
        rows->addWidget(new QVDropdownRow(
            looks_[index], model_.isRowTinted(index),
            [this, index] {
                // The model must take the click before syncList reads its open state and
                // selection.
                model_.clickRow(index);
                syncList();
            },
            list));
    }
    // The padding lies inside the list widget, so it is added to keep 150 for the rows: 150 + 12 =
    // 162.
    list->setMinimumWidth(kListMinimumWidth + 2 * kListPadding);
    popover_->setContent(list);
    if (!popover_->isVisible()) {
        popover_->showAnchored(this, Popover::ArrowEdge::top);
    } else {
        // An open popover is only fitted to its new content, not anchored again.
        popover_->adjustSize();
    }
}

}  // namespace vantrel
