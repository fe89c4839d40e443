#pragma once

#include "Platform/UI/FlowLines.hpp"

#include <QLayout>

#include <vector>

namespace vantrel {

// The wrapping layout: items at their preferred sizes, left to right like words of a paragraph, a
// new line when the next one would not fit (FlowLines). Centred, as the extension's controls wrap,
// or from the leading edge, as the AI panel's chips do. An item wider than the layout stands alone
// on its own line at its full width. Main thread.
class FlowLayout : public QLayout {
public:
    FlowLayout(double spacing, double lineSpacing, QWidget* parent = nullptr,
               FlowLines::Alignment alignment = FlowLines::Alignment::centred);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QLayoutItem*> items_;
    double spacing_;
    double lineSpacing_;
    FlowLines::Alignment alignment_;
};

}  // namespace vantrel
