/*
 * Draws a rounded well and turns clicks and file drags on it into calls to its two callbacks. The
 * well paints its fill and the subclass's content, while a separate child widget, kept on top,
 * paints the outline from the well's file and drag state. That is why a change of either state has
 * to repaint the child as well. A drag is judged by file extension when it enters; a drop then
 * clears the highlight and passes the files on.
 */
#include "Vantrel_Quen_FCP/Views/Templates/TemplateFileWell.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Vantrel_Quen_FCP/Templates/DroppedFiles.hpp"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace vantrel {

namespace {

constexpr double kCornerRadius = 8;

QPainterPath roundedShape(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    return path;
}

// Keeps the local files of a drag in their order and skips other URLs, so a dragged web link
// yields an empty list.
std::vector<std::filesystem::path> droppedFiles(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

// The drop band and the edge line, above whatever the well holds; it takes no clicks.
class WellEdge : public QWidget {
public:
    explicit WellEdge(const TemplateFileWell* well, QWidget* parent) : QWidget(parent), well_(well) {
        // The overlay covers the whole well, so without this it would receive the clicks meant for
        // the well and its children.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        if (well_->isDropTargeted()) {
            painter.setPen(QPen(Palette::accent(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            // A pen is centred on its path, so the 2-point band is inset by 1 to lie within the
            // widget; the 1-point line below is inset by 0.5 for the same reason.
            painter.drawPath(roundedShape(QRectF(rect()).adjusted(1, 1, -1, -1)));
        }
        QPen line(Palette::withOpacity(Palette::secondary(), 0.2), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        if (!well_->hasFile()) {
            line.setDashPattern({4, 3});  // in line widths, which are 1 point
        }
        painter.setPen(line);
        painter.drawPath(roundedShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }

private:
    const TemplateFileWell* well_;
};

}  // namespace

// The overlay keeps the pointer to this half-built well but reads it only when painting. It gets
// its size from the first resizeEvent().
TemplateFileWell::TemplateFileWell(std::string fileExtension, QWidget* parent)
    : QWidget(parent), fileExtension_(std::move(fileExtension)), edge_(new WellEdge(this, this)) {
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
}

void TemplateFileWell::setHasFile(bool hasFile) {
    hasFile_ = hasFile;
    update();
    edge_->update();
}

void TemplateFileWell::paintContent(QPainter&) {}

void TemplateFileWell::paintPlaceholder(QPainter& painter, const char* symbol, const QString& caption) const {
    const QColor colour = Palette::withOpacity(Palette::secondary(), 0.5);
    const SymbolText mark{symbol, 16, {}, Palette::systemFont(16), colour, 0};
    const SymbolText text{{}, 10, caption, Palette::systemFont(10), colour, 0};
    const QSize markSize = mark.sizeHint();
    const QSize textSize = text.sizeHint();
    // The symbol, a gap of 4 and the caption are centred as one block. In a well 100 high the
    // centre is y = 49; with a symbol 16 high and a caption 12 high, top is 49 - 32 / 2 = 33 and
    // the caption starts at 53.
    const int top = rect().center().y() - (markSize.height() + 4 + textSize.height()) / 2;
    mark.paint(painter, QRect(0, top, width(), markSize.height()), Qt::AlignHCenter);
    text.paint(painter, QRect(0, top + markSize.height() + 4, width(), textSize.height()), Qt::AlignHCenter);
}

QPainterPath TemplateFileWell::wellShape() const { return roundedShape(QRectF(rect())); }

void TemplateFileWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(wellShape(), Palette::white(0.06));
    // Keeps what paintContent() draws out of the rounded corners. Child widgets are not covered by
    // this clip.
    painter.setClipPath(wellShape());
    paintContent(painter);
}

void TemplateFileWell::resizeEvent(QResizeEvent*) {
    edge_->setGeometry(rect());
    // Children added after the constructor stack above the overlay, so it is brought back to the
    // top on each resize.
    edge_->raise();
}

void TemplateFileWell::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

// Counts as a click when the left button went down in the well and comes up inside it; dragging
// out before releasing cancels it.
void TemplateFileWell::mouseReleaseEvent(QMouseEvent* event) {
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Reset before onPick runs, since the callback may open a modal panel and return much later.
    pressed_ = false;
    event->accept();
    if (clicked && onPick) {
        onPick();
    }
}

// One file with the right extension is enough to take the drag; ignoring the event refuses it.
void TemplateFileWell::dragEnterEvent(QDragEnterEvent* event) {
    if (!offersFileWithExtension(droppedFiles(*event->mimeData()), fileExtension_)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void TemplateFileWell::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargeted(false);
    event->accept();
}

void TemplateFileWell::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight has to be cleared here.
    setDropTargeted(false);
    // The callback gets all the local files, including those with other extensions, and has to
    // choose among them. With no callback set the drop is refused.
    const bool taken = onDrop && onDrop(droppedFiles(*event->mimeData()));
    if (taken) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TemplateFileWell::setDropTargeted(bool targeted) {
    isDropTargeted_ = targeted;
    edge_->update();
}

}  // namespace vantrel
