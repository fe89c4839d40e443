#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace vantrel {

// The picker's card grid: as many columns as fit (each at least 130 points, 8 points apart, the
// width shared among them), the cards in rows 8 points apart, each as high as its width asks.
// Owns its cells. Main thread.
class TemplateGrid : public QWidget {
public:
    explicit TemplateGrid(QWidget* parent = nullptr);

    void addCell(QWidget* cell);
    const std::vector<QWidget*>& cells() const { return cells_; }
    int columnCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the cells for the width; returns the height they take.
    int layOut(int width, bool apply) const;

    std::vector<QWidget*> cells_;
};

// A titled section of the picker: the title (shown as given) in the caption style over its grid.
class TemplateSection : public QWidget {
public:
    explicit TemplateSection(const QString& title, QWidget* parent = nullptr);

    TemplateGrid* grid() const { return grid_; }
    // A row under the grid (the community loading row).
    void setFooter(QWidget* footer);

private:
    TemplateGrid* grid_;
    QWidget* footer_ = nullptr;
};

// The tile that invites an import: a dashed 16:9 box with a plus, and "Drop .moti" under it. A
// click anywhere on it runs `onPickFile` (nothing without one).
class MotiDropTarget : public QWidget {
public:
    explicit MotiDropTarget(std::function<void()> onPickFile, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onPickFile_;
};

}  // namespace vantrel
