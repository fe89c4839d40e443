#pragma once

#include <QPainterPath>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// The look and the input of the template forms' file wells: a rounded rectangle (radius 8) filled
// with white at 6 %, edged by a 1-point line in the secondary colour at 20 %, dashed (4 on, 3 off)
// until the well holds a file and solid after; while a drag it can take hovers, a 2-point accent
// band runs inside the edge, under that line.
//
// A click anywhere in the well calls `onPick`. Drags of files are taken only when at least one has
// the well's extension (a wrong file is refused, so the pointer shows it cannot be dropped), and a
// drop hands the dropped files to `onDrop`, whose answer is the drop's. Subclasses draw what sits
// inside with `paintContent`, or place children there. Main thread.
class TemplateFileWell : public QWidget {
public:
    // `fileExtension` in lower case without the dot.
    explicit TemplateFileWell(std::string fileExtension, QWidget* parent = nullptr);

    std::function<void()> onPick;
    std::function<bool(const std::vector<std::filesystem::path>& files)> onDrop;

    bool isDropTargeted() const { return isDropTargeted_; }
    bool hasFile() const { return hasFile_; }

protected:
    void setHasFile(bool hasFile);
    // Draws the content between the fill and the edge (nothing by default).
    virtual void paintContent(QPainter& painter);
    // A placeholder: the symbol (16 points) over the caption (10 points), in the secondary colour
    // at 50 %, centred.
    void paintPlaceholder(QPainter& painter, const char* symbol, const QString& caption) const;
    // The rounded shape of the well, for children that must not overflow it.
    QPainterPath wellShape() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropTargeted(bool targeted);

    std::string fileExtension_;
    bool hasFile_ = false;
    bool isDropTargeted_ = false;
    bool pressed_ = false;
    QWidget* edge_;
};

}  // namespace vantrel
