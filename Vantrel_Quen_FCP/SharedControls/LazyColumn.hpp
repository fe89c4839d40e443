#pragma once

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vantrel {

// A column of rows that exist only while they are near the screen, as a lazy vertical stack: a
// list of thousands of rows costs the few dozen in view, not all of them. The owner says how many
// rows there are and makes a row's widget when the column asks for it by position; a row scrolled
// far out of view is dropped again, unless it holds the keyboard focus. Rows not yet made count
// with the height of those made so far, so the column's height, and the scroll bar, are about right
// from the start and exact once every row has been seen. Rows are as wide as the column; a row
// that has a height for its width gets it.
//
// Meant to sit inside a QScrollArea (directly, or inside its content widget); without one every
// row is made. Main thread.
class LazyColumn : public QWidget {
public:
    using RowFactory = std::function<QWidget*(std::size_t position)>;

    explicit LazyColumn(QWidget* parent = nullptr);

    // Replaces every row with `count` new ones, made by `make`; the old row widgets go at once.
    void setRows(std::size_t count, RowFactory make);
    std::size_t rowCount() const { return heights_.size(); }
    // The row's widget while it exists; nullptr otherwise.
    QWidget* rowAt(std::size_t position) const;
    // Makes an existing row again (its content changed), in its place; nothing for a row that does
    // not exist now, which is made from the owner's current content when it comes into view.
    void remake(std::size_t position);
    // Makes the row when it does not exist and scrolls the enclosing scroll area to bring it to
    // the middle; the row's widget.
    QWidget* reveal(std::size_t position);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Makes the rows in view and near it, drops those far from it, and places them.
    void placeRows();
    QWidget* make(std::size_t position);
    void measure(std::size_t position, QWidget* row);
    void updateTops();
    // Measured rows at their height, the others at the mean of the measured ones.
    int guessedHeight() const;
    int totalHeight() const;
    // The part of the column that can be seen, in its own coordinates (all of it without a
    // scroll area).
    QRect visibleArea() const;
    void watchScrollArea();
    // Scrolls the row asked for by reveal() to the middle, once the column is shown in its area.
    void scrollToRevealed();
    std::size_t firstRowBelow(int y) const;

    RowFactory make_;
    std::vector<int> heights_;  // measured, or -1 while never made
    std::vector<int> tops_;     // from heights_, estimated where not measured
    bool topsDirty_ = true;
    int measuredSum_ = 0;
    std::size_t measuredCount_ = 0;
    std::map<std::size_t, QPointer<QWidget>> rows_;
    QPointer<QWidget> watchedViewport_;
    QPointer<QWidget> watchedContent_;
    bool placing_ = false;
    std::optional<std::size_t> revealed_;
};

}  // namespace vantrel
