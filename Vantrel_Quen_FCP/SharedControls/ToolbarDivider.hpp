#pragma once

#include <QWidget>

namespace vantrel {

// A thin vertical rule between toolbar items: 1 by 14 points, secondary colour at 20 %.
class ToolbarDivider : public QWidget {
public:
    explicit ToolbarDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vantrel
