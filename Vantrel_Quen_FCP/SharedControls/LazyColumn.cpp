/*
 * Shows a long list with widgets for just the rows near the view, and estimates the height of the
 * rest. Every change, whether new rows, a scroll, a resize or a row's new size, ends in placeRows,
 * which drops far rows, makes near ones through the owner's factory and positions them. It works
 * from heights_, with running sums for the mean, and from tops_, a prefix sum rebuilt when
 * topsDirty_ is set. Code that changes a height must go through measure so that these stay in
 * step, and updateTops must run before tops_ is read.
 */
#include "Vantrel_Quen_FCP/SharedControls/LazyColumn.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace vantrel {

namespace {

// The height a row counts with before any row has been measured.
constexpr int kFirstGuessHeight = 24;

}  // namespace

LazyColumn::LazyColumn(QWidget* parent) : QWidget(parent) {
    // Fixed height makes a layout use sizeHint, which reports the estimated height of all rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LazyColumn::setRows(std::size_t count, RowFactory make) {
    for (auto& [position, row] : rows_) {
        if (row) {
            // Later: the call may come from inside one of the row's own handlers.
            row->hide();
            row->deleteLater();
        }
    }
    rows_.clear();
    make_ = std::move(make);
    // -1 marks a row as not measured; 0 is a real height.
    heights_.assign(count, -1);
    revealed_.reset();
    measuredSum_ = 0;
    measuredCount_ = 0;
    topsDirty_ = true;
    placeRows();
    updateGeometry();
}

QWidget* LazyColumn::rowAt(std::size_t position) const {
    const auto found = rows_.find(position);
    return found == rows_.end() ? nullptr : found->second.data();
}

void LazyColumn::remake(std::size_t position) {
    const auto found = rows_.find(position);
    if (found == rows_.end()) {
        return;
    }
    if (QWidget* old = found->second) {
        old->hide();
        old->deleteLater();
    }
    // heights_ keeps the old height, so measure can take it out of the sum when the new row is
    // measured.
    rows_.erase(found);
    make(position);
    placeRows();
}

QWidget* LazyColumn::reveal(std::size_t position) {
    if (position >= heights_.size()) {
        return nullptr;
    }
    QWidget* row = rowAt(position);
    if (row == nullptr) {
        row = make(position);
    }
    // A column not laid out in its scroll area yet scrolls there once it is.
    revealed_ = position;
    // revealed_ is set before this call so that placeRows does not drop a row that is still far
    // from the view.
    placeRows();
    return row;
}

void LazyColumn::scrollToRevealed() {
    QWidget* row = revealed_ ? rowAt(*revealed_) : nullptr;
    auto* area = watchedViewport_ != nullptr ? qobject_cast<QScrollArea*>(watchedViewport_->parentWidget()) : nullptr;
    // The request stays pending when this returns early; placeRows tries again at the end of each
    // later pass.
    if (row == nullptr || area == nullptr || watchedViewport_->height() <= 0 || !isVisible()) {
        return;
    }
    // Cleared before scrolling, because the scroll moves the content and so enters placeRows
    // again, which would otherwise come back here.
    revealed_.reset();
    // A vertical margin of half the viewport is what brings the row to the middle instead of just
    // inside the edge.
    area->ensureWidgetVisible(row, 0, watchedViewport_->height() / 2);
}

int LazyColumn::guessedHeight() const {
    return measuredCount_ > 0 ? measuredSum_ / static_cast<int>(measuredCount_) : kFirstGuessHeight;
}

int LazyColumn::totalHeight() const {
    // With 10 rows, two of them measured at 20 and 31, the guess is 51 / 2 = 25 and the total 51 +
    // 8 * 25 = 251.
    return measuredSum_ + static_cast<int>(heights_.size() - measuredCount_) * guessedHeight();
}

QSize LazyColumn::sizeHint() const { return {QWidget::sizeHint().width(), totalHeight()}; }

QSize LazyColumn::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool LazyColumn::event(QEvent* event) {
    // A row asked for another size (an editor opened in it, a text changed).
    if (event->type() == QEvent::LayoutRequest) {
        // A layout request does not say which row caused it, so all existing rows are measured;
        // unchanged ones cost no more than the comparison.
        for (const auto& [position, row] : rows_) {
            if (row) {
                measure(position, row);
            }
        }
        placeRows();
        updateGeometry();
        return true;
    }
    return QWidget::event(event);
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event) {
    // Scrolling moves the scroll area's content; a resized viewport shows more or less of it.
    if ((watched == watchedContent_ && event->type() == QEvent::Move) ||
        (watched == watchedViewport_ && event->type() == QEvent::Resize)) {
        placeRows();
    }
    return QWidget::eventFilter(watched, event);
}

void LazyColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change the height of rows that wrap their content.
    for (const auto& [position, row] : rows_) {
        if (row) {
            measure(position, row);
        }
    }
    placeRows();
    updateGeometry();
}

void LazyColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeRows();
}

QWidget* LazyColumn::make(std::size_t position) {
    QWidget* row = make_ ? make_(position) : nullptr;
    // A factory that gives no widget gets an empty row of height 0. The position then counts as
    // made and is not asked for again on each pass.
    if (row == nullptr) {
        row = new QWidget;
        row->setFixedHeight(0);
    }
    row->setParent(this);
    rows_[position] = row;
    measure(position, row);
    row->show();
    return row;
}

void LazyColumn::measure(std::size_t position, QWidget* row) {
    // Before the column has a width, the size hint stands in for the height at that width.
    const int height = std::max(0, width() > 0 && row->hasHeightForWidth() ? row->heightForWidth(width())
                                                                             : row->sizeHint().height());
    if (heights_[position] == height) {
        return;
    }
    // A row measured before has its old height replaced in the sum; a first measurement raises the
    // count instead.
    if (heights_[position] >= 0) {
        measuredSum_ -= heights_[position];
    } else {
        ++measuredCount_;
    }
    heights_[position] = height;
    measuredSum_ += height;
    topsDirty_ = true;
}

void LazyColumn::updateTops() {
    if (!topsDirty_) {
        return;
    }
    const int guess = guessedHeight();
    // One entry more than there are rows: tops_[i + 1] is the bottom of row i, and the last entry
    // is the bottom of the column.
    tops_.resize(heights_.size() + 1);
    tops_[0] = 0;
    for (std::size_t i = 0; i < heights_.size(); ++i) {
        tops_[i + 1] = tops_[i] + (heights_[i] >= 0 ? heights_[i] : guess);
    }
    topsDirty_ = false;
}

std::size_t LazyColumn::firstRowBelow(int y) const {
    // Finds the last top at or above y. With tops 0, 20, 51, y = 25 gives row 1, and a negative y
    // gives row 0. A y at or past the end gives the row count, which ends the caller's loop at
    // once.
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    return after == tops_.begin() ? 0 : static_cast<std::size_t>(after - tops_.begin() - 1);
}

void LazyColumn::watchScrollArea() {
    // The content widget is the ancestor that the scroll area's viewport holds.
    for (QWidget* content = this; content->parentWidget() != nullptr; content = content->parentWidget()) {
        QWidget* viewport = content->parentWidget();
        const auto* area = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
        if (area != nullptr && area->viewport() == viewport) {
            // Filters are installed when the viewport is a new one, although this search runs on
            // every pass, as the column may be put into a scroll area later.
            if (viewport != watchedViewport_) {
                viewport->installEventFilter(this);
                content->installEventFilter(this);
                watchedViewport_ = viewport;
                watchedContent_ = content;
            }
            return;
        }
    }
}

QRect LazyColumn::visibleArea() const {
    if (watchedViewport_ == nullptr) {
        return rect();
    }
    // For a column at the top of its content, scrolled down by 300 in a viewport 200 high, this is
    // y 300 to 499.
    return QRect(mapFrom(watchedViewport_, QPoint(0, 0)), watchedViewport_->size()) & rect();
}

void LazyColumn::placeRows() {
    // Making, showing and moving rows can lead back here; a nested pass would change rows_ while
    // the outer one iterates over it.
    if (placing_) {
        return;
    }
    placing_ = true;
    watchScrollArea();
    const int heightBefore = height();
    updateTops();
    const QRect visible = visibleArea();
    // Rows are made a screen ahead of the view and dropped once three screens away from it.
    const int screen = std::max(visible.height(), kFirstGuessHeight);
    // With 300 to 499 visible, rows are made between 100 and 699 but kept between -300 and 1099.
    // The gap between the two ranges keeps small scrolls back and forth from dropping and remaking
    // the same rows.
    const int keepTop = visible.top() - 3 * screen;
    const int keepBottom = visible.bottom() + 3 * screen;
    QWidget* focused = QApplication::focusWidget();
    for (auto it = rows_.begin(); it != rows_.end();) {
        QWidget* row = it->second;
        // The row to reveal stays until it has been scrolled to.
        const bool far = it->first != revealed_ && (tops_[it->first + 1] < keepTop || tops_[it->first] > keepBottom);
        const bool holdsFocus = row != nullptr && focused != nullptr && (row == focused || row->isAncestorOf(focused));
        // A null pointer means the widget was deleted elsewhere; its entry goes too, so the row
        // can be made again below.
        if (row == nullptr || (far && !holdsFocus)) {
            if (row != nullptr) {
                row->hide();
                row->deleteLater();
            }
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    if (!visible.isEmpty() && !heights_.empty()) {
        const int makeBottom = visible.bottom() + screen;
        for (std::size_t position = firstRowBelow(visible.top() - screen);
             position < heights_.size() && tops_[position] <= makeBottom; ++position) {
            if (!rows_.contains(position)) {
                make(position);
                updateTops();  // its real height moves the rows below it
            }
        }
    }
    for (const auto& [position, row] : rows_) {
        row->setGeometry(0, tops_[position], width(), heights_[position]);
    }
    // Released before the scroll below, whose nested placeRows call has to do its work.
    placing_ = false;
    if (revealed_) {
        scrollToRevealed();  // moves the content: placeRows runs again for the new view
    }
    // Rows made in this pass replace guesses with real heights, so the layout is asked again when
    // the total no longer matches the widget.
    if (totalHeight() != heightBefore) {
        updateGeometry();
    }
}

}  // namespace vantrel
