#pragma once

#include <QWidget>

class QHBoxLayout;

namespace vantrel {

// A capsule that groups toolbar items side by side: white at 6 % with a 1-point edge in the
// secondary colour at 20 %, fully rounded at any height. Main thread.
class ToolbarGroup : public QWidget {
public:
    explicit ToolbarGroup(QWidget* parent = nullptr);

    // Appends an item; the group takes ownership.
    void addItem(QWidget* item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* layout_;
};

}  // namespace vantrel
