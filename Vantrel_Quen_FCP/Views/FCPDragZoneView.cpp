/*
 * Draws the dashed drag panel and turns a press on it into a native drag. The press fetches the
 * payload, passes it through the paste sequence's preparation, and the sequence's callback leads
 * to beginDrag, which reports the start, runs the drag runner and reports the end. The runner is
 * replaceable and must block until the drag is over, since the end is reported as soon as it
 * returns. The view can disappear while these steps are under way, so they hold guarded pointers
 * to it.
 */
#include "Vantrel_Quen_FCP/Views/FCPDragZoneView.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace vantrel {

namespace {

constexpr double kFontSize = 11;
constexpr const char* kLabel = " Drag to FCP";

QFont labelFont() {
    QFont font;
    font.setPixelSize(static_cast<int>(kFontSize));
    font.setWeight(QFont::Medium);
    return font;
}

}  // namespace

FCPDragZoneView::FCPDragZoneView(FCPPasteSequence::Environment environment, QWidget* parent)
    : QWidget(parent), sequence_(std::move(environment)), dragRunner_(&FCPDragZoneView::runToolkitDrag) {}

FCPDragZoneView::~FCPDragZoneView() = default;

FCPPasteSequence::Outcome FCPDragZoneView::pasteIntoFinalCut(const Payload& payload) { return sequence_.paste(payload); }

void FCPDragZoneView::setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }

void FCPDragZoneView::runToolkitDrag(QWidget& source, const Payload& payload) {
    // Allocated with new and not deleted here: Qt disposes of the drag object after the drag, and
    // the drag owns the mime data. The byte array makes its own copy of the payload.
    auto* drag = new QDrag(&source);
    auto* data = new QMimeData;
    data->setData(FCPNativePasteboardBuilder::kPasteboardType,
                  QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size())));
    drag->setMimeData(data);
    drag->setPixmap(source.grab());
    // The hot spot is the pointer's place within the view, so the picture stays where the view was
    // grabbed and does not jump.
    drag->setHotSpot(source.mapFromGlobal(QCursor::pos()));
    // Whatever the target and the modifiers, the payload is offered as a copy.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void FCPDragZoneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled, it stays in its place, dimmed, and takes no presses.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QColor accent = Palette::accent();
    const QRectF bounds = rect();
    QColor fill = accent;
    fill.setAlphaF(0.15f);
    QPainterPath inner;
    inner.addRoundedRect(bounds.adjusted(2, 2, -2, -2), 5, 5);
    painter.fillPath(inner, fill);
    QColor stroke = accent;
    stroke.setAlphaF(0.6f);
    QPen pen(stroke, 1.5);
    pen.setDashPattern({6 / 1.5, 4 / 1.5});  // Qt measures dashes in pen widths
    painter.setPen(pen);
    // A pen 1.5 wide reaches 0.75 to each side of its path. With the inset of 1.25 the border
    // covers 0.5 to 2 from the edge, so it is not cut off and ends where the fill begins.
    painter.drawRoundedRect(bounds.adjusted(1.25, 1.25, -1.25, -1.25), 6, 6);

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double symbolSize = kFontSize;
    const double textWidth = metrics.horizontalAdvance(kLabel);
    // Symbol and text are centred as one block; the label's leading space is the gap between them.
    // In a view 120 wide, a block of 80 starts at x = 20.
    const double labelWidth = symbolSize + textWidth;
    const double labelHeight = metrics.height();
    const double x = (bounds.width() - labelWidth) * 0.5;
    const double y = (bounds.height() - labelHeight) * 0.5;
    Symbols::paint(painter, "arrow.up.right.square", QRectF(x, y + (labelHeight - symbolSize) / 2, symbolSize, symbolSize),
                   accent);
    painter.setFont(font);
    painter.setPen(accent);
    painter.drawText(QRectF(x + symbolSize, y, textWidth, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, kLabel);
}

void FCPDragZoneView::mousePressEvent(QMouseEvent* event) {
    // Accepted even when there turns out to be nothing to drag, so the press does not travel on to
    // the parent widget.
    event->accept();
    if (!nativeDataProvider) {
        return;
    }
    const auto payload = nativeDataProvider();
    if (!payload || payload->empty()) {
        return;
    }
    // The callback may run after the view is gone, so it captures a guarded pointer, which turns
    // null on destruction, and not `this`.
    QPointer<FCPDragZoneView> view(this);
    sequence_.prepareDrag(*payload, alive_, [view](const Payload& data) {
        if (view) {
            view->beginDrag(data);
        }
    });
}

void FCPDragZoneView::beginDrag(const Payload& payload) {
    if (onDragStateChanged) {
        onDragStateChanged(true);
    }
    // Events are processed during the drag, and one of them may delete this view. The guard is
    // tested before the member is touched; a deleted view sends no closing false.
    QPointer<FCPDragZoneView> view(this);
    dragRunner_(*this, payload);
    if (view && onDragStateChanged) {
        onDragStateChanged(false);
    }
}

}  // namespace vantrel
