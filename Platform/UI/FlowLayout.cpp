/*
 * Adapts the FlowLines arithmetic to Qt's layout interface. The layout owns its items, and each
 * size question or placement measures them afresh and lets FlowLines break the lines, so no cached
 * result can go stale. Qt asks for the height at a given width and later calls setGeometry, which
 * moves the items.
 */
#include "Platform/UI/FlowLayout.hpp"

#include <QWidget>

#include <cmath>

namespace vantrel {

namespace {

// Empty items, such as those of hidden widgets, measure 0 by 0 but keep their entry, so sizes and
// placements match items_ by index.
std::vector<FlowLines::Size> measured(const std::vector<QLayoutItem*>& items) {
    std::vector<FlowLines::Size> sizes;
    for (const QLayoutItem* item : items) {
        const QSize hint = item->isEmpty() ? QSize(0, 0) : item->sizeHint();
        sizes.push_back({static_cast<double>(hint.width()), static_cast<double>(hint.height())});
    }
    return sizes;
}

}  // namespace

FlowLayout::FlowLayout(double spacing, double lineSpacing, QWidget* parent, FlowLines::Alignment alignment)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing), alignment_(alignment) {
    setContentsMargins(0, 0, 0, 0);
}

// Deleting a widget's item does not delete the widget, which belongs to its parent widget.
FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The caller takes over ownership of the item. Null past the end is what stops loops that take
// index 0 until nothing is left, as clearLayoutLater does.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

QSize FlowLayout::sizeHint() const {
    // Unbounded, everything stands on one line.
    const auto size = FlowLines::size(measured(items_), spacing_, lineSpacing_, FlowLines::kUnbounded);
    return QSize(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)))
        .grownBy(contentsMargins());
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item, so nothing is shrunk below its own size.
    int widest = 0;
    for (const QLayoutItem* item : items_) {
        widest = std::max(widest, item->isEmpty() ? 0 : item->sizeHint().width());
    }
    return QSize(widest, heightForWidth(widest)).grownBy(contentsMargins());
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // Lines break within the width left between the margins: 100 with 5 on either side leaves 90.
    // The vertical margins are added back to the height below.
    const double inner = width - margins.left() - margins.right();
    const auto size = FlowLines::size(measured(items_), spacing_, lineSpacing_, inner);
    return static_cast<int>(std::ceil(size.height)) + margins.top() + margins.bottom();
}

void FlowLayout::setGeometry(const QRect& rect) {
    // The base class records the rectangle that geometry() returns.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const auto placed =
        FlowLines::placements(measured(items_), spacing_, lineSpacing_,
                              {static_cast<double>(inner.x()), static_cast<double>(inner.y()),
                               static_cast<double>(inner.width()), static_cast<double>(inner.height())},
                              alignment_);
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const FlowLines::Rect& at = placed[index];
        // Position and size are rounded to the nearest pixel separately, so an x of 10.5 becomes
        // 11 while a width of 40 stays 40.
        items_[index]->setGeometry(QRect(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)),
                                         static_cast<int>(std::lround(at.width)),
                                         static_cast<int>(std::lround(at.height))));
    }
}

}  // namespace vantrel
