#pragma once

#include <QLayout>

#include <vector>

namespace vantrel {

// The extension's wrapping layout: items at their preferred sizes, left to right like words of a
// centred paragraph, a new line when the next one would not fit, each item centred in its line.
// An item wider than the layout stands alone on its own line at its full width. Main thread.
class FlowLayout : public QLayout {
public:
    FlowLayout(double spacing, double lineSpacing, QWidget* parent = nullptr);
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
};

}  // namespace vantrel
