#pragma once

#include <QWidget>

namespace vantrel {

// The padding and hit area of one toolbar item: 8 points left and right, 4 above and below, and a
// click anywhere in the padding reaches the item as if it had landed on it. Owns the item.
class ToolbarCell : public QWidget {
public:
    explicit ToolbarCell(QWidget* item, QWidget* parent = nullptr);

    QWidget* item() const { return item_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void forward(QMouseEvent* event);

    QWidget* item_;
};

}  // namespace vantrel
