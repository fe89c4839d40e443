/*
 * Lays template cells out in equal columns whose number follows the width, and provides the titled
 * section around such a grid and a dashed tile that reports clicks. The grid does its own
 * geometry: one routine measures for height-for-width queries and positions the cells on a resize,
 * so the announced height and the real layout agree. The tile likewise uses the same margins and
 * font for its height and its painting.
 */
#include "Vantrel_Quen_FCP/Views/Templates/TemplateGrid.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Model/TemplatePickerModel.hpp"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr int kSpacing = 8;

// Cells whose height depends on their width are asked for it; the rest keep the height of their
// size hint.
int cellHeight(const QWidget& cell, int width) {
    return cell.hasHeightForWidth() ? cell.heightForWidth(width) : cell.sizeHint().height();
}

}  // namespace

TemplateGrid::TemplateGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells the parent layout to call heightForWidth(), without which the grid's height would not
    // follow its column count.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TemplateGrid::addCell(QWidget* cell) {
    cell->setParent(this);
    // Changing a widget's parent hides it, so it has to be shown again.
    cell->show();
    cells_.push_back(cell);
    updateGeometry();
    // Adding a cell need not change the grid's size, so the cells are placed now instead of
    // waiting for a resize.
    layOut(width(), true);
}

int TemplateGrid::columnCount() const { return templateGridColumnCount(width()); }

int TemplateGrid::heightForWidth(int width) const { return layOut(width, false); }

QSize TemplateGrid::sizeHint() const { return {2 * 130 + kSpacing, heightForWidth(2 * 130 + kSpacing)}; }

void TemplateGrid::resizeEvent(QResizeEvent*) { layOut(width(), true); }

// Returns the height needed at the given width and moves the cells only when apply is set. The
// column count has to be at least 1, as it is both the divisor and the loop's step.
int TemplateGrid::layOut(int width, bool apply) const {
    if (cells_.empty()) {
        return 0;
    }
    const int columns = templateGridColumnCount(width);
    // At three columns and a width of 401, (401 - 16) / 3 gives 128.33. The limit keeps a width
    // smaller than the gaps from going negative.
    const double columnWidth = std::max(0.0, (width - (columns - 1) * kSpacing) / double(columns));
    int top = 0;
    for (std::size_t first = 0; first < cells_.size(); first += static_cast<std::size_t>(columns)) {
        int rowHeight = 0;
        for (int column = 0; column < columns && first + column < cells_.size(); ++column) {
            QWidget* cell = cells_[first + static_cast<std::size_t>(column)];
            // Each position is rounded from the exact value so that errors do not add up: with
            // 128.33 the columns start at 0, 136 and 273, and the last, 128 wide, ends at 401.
            const int left = static_cast<int>(std::lround(column * (columnWidth + kSpacing)));
            const int cellWidth = static_cast<int>(std::lround(columnWidth));
            const int height = cellHeight(*cell, cellWidth);
            rowHeight = std::max(rowHeight, height);
            if (apply) {
                // A cell keeps its own height, so shorter ones in a row align at the top.
                cell->setGeometry(left, top, cellWidth, height);
            }
        }
        top += rowHeight + kSpacing;
    }
    // The loop adds a gap after the last row too, which is taken off here.
    return top - kSpacing;
}

TemplateSection::TemplateSection(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(makeTextLabel(title, Palette::systemFont(Palette::kCaptionFontSize), Palette::secondary(), this));
    grid_ = new TemplateGrid;
    stack->addWidget(grid_);
}

// The section owns its footer: the previous one is deleted, which also removes it from the layout,
// and null leaves the section without one.
void TemplateSection::setFooter(QWidget* footer) {
    delete footer_;
    footer_ = footer;
    if (footer_ != nullptr) {
        layout()->addWidget(footer_);
    }
}

MotiDropTarget::MotiDropTarget(std::function<void()> onPickFile, QWidget* parent)
    : QWidget(parent), onPickFile_(std::move(onPickFile)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

int MotiDropTarget::heightForWidth(int width) const {
    const QFontMetrics metrics(Palette::systemFont(9));
    // A 16:9 tile with a margin of 3 all round, then a gap of 4 and the caption. At a width of 166
    // the tile is 160 by 90, so the height is 100 plus the text.
    return static_cast<int>(std::lround((width - 6) * 9.0 / 16.0)) + 6 + 4 + metrics.height();
}

void MotiDropTarget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = Palette::systemFont(9);
    const int textHeight = QFontMetrics(font).height();
    // Reverses the sum in heightForWidth(); the margins, gap and font size have to change in both
    // places or the tile loses its 16:9 shape.
    const QRectF tile(3, 3, width() - 6, height() - 6 - 4 - textHeight);
    QPen dashed(Palette::withOpacity(Palette::secondary(), 0.3), 1, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({4, 3});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    Symbols::paint(painter, "plus", QRectF(tile.center() - QPointF(7, 7), QSizeF(14, 14)),
                   Palette::withOpacity(Palette::secondary(), 0.5));
    painter.setFont(font);
    painter.setPen(Palette::withOpacity(Palette::secondary(), 0.5));
    painter.drawText(QRectF(0, height() - textHeight, width(), textHeight), Qt::AlignCenter, tr("Drop .moti"));
}

// Acts on release, so moving off the tile before letting go cancels the click.
void MotiDropTarget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPickFile_) {
        onPickFile_();
    }
}

}  // namespace vantrel
