/*
 * Lays out a row for a clip without a transcript and forwards its button clicks and pointer
 * hovering to the owner's callbacks. One tint, chosen from whether the clip is compound, colours
 * the dot, the transcribe button and the highlight. Hovering does not change the row by itself:
 * the enter and leave events only report, and the background appears when `setHighlighted` is
 * called.
 */
#include "Vantrel_Quen_FCP/Views/UntranscribedClipRow.hpp"

#include "Platform/UI/ElidedLabel.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

// A fixed 6 by 6 circle, filled at half opacity without an outline.
class Dot : public QWidget {
public:
    explicit Dot(QColor colour) : colour_(std::move(colour)) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(colour_, 0.5));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor colour_;
};

SymbolTextButton* textButton(const QString& label, const QColor& colour) {
    return new SymbolTextButton(SymbolText{{}, 11, label, Palette::systemFont(11), colour, 0}, QMargins(2, 2, 2, 2));
}

}  // namespace

UntranscribedClipRow::UntranscribedClipRow(const QString& clipName, bool isCompound,
                                           std::function<void()> onTranscribe, std::function<void()> onImportSRT,
                                           std::function<void(bool hovered)> onHover, QWidget* parent)
    : QWidget(parent),
      tint_(isCompound ? QVStatusColors::compoundAccent() : Palette::accent()),
      onHover_(std::move(onHover)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(8);
    layout->addWidget(new Dot(tint_));
    auto* name = new ElidedLabel;
    name->setFullText(clipName);
    name->setFont(Palette::systemFont(12, QFont::DemiBold));
    // The label's palette is copied, changed in one role and set back, so its other colours stay
    // as they were.
    QPalette colours = name->palette();
    colours.setColor(QPalette::WindowText, Palette::tertiary());
    name->setPalette(colours);
    layout->addWidget(name);
    layout->addStretch(1);
    // Without an import callback there is no button and `import_` stays null, so the click handler
    // can call its copy unchecked. The transcribe button is created in either case, which is why
    // its handler checks the callback.
    if (onImportSRT) {
        import_ = textButton(tr("Import SRT"), QVStatusColors::warning());
        connect(import_, &QAbstractButton::clicked, this, [onImportSRT] { onImportSRT(); });
        layout->addWidget(import_);
    }
    transcribe_ = textButton(tr("Transcribe"), tint_);
    connect(transcribe_, &QAbstractButton::clicked, this, [onTranscribe] {
        if (onTranscribe) {
            onTranscribe();
        }
    });
    layout->addWidget(transcribe_);
}

void UntranscribedClipRow::setHighlighted(bool highlighted) {
    // Repeating the current state costs no repaint.
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        update();
    }
}

// Paints only the rounded background; the dot, label and buttons are child widgets and appear on
// top of it.
void UntranscribedClipRow::paintEvent(QPaintEvent*) {
    if (!highlighted_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, Palette::withOpacity(tint_, 0.12));
}

// Moving onto a button inside the row sends the row no leave event, so the hover lasts until the
// pointer leaves the whole row.
void UntranscribedClipRow::enterEvent(QEnterEvent*) {
    if (onHover_) {
        onHover_(true);
    }
}

void UntranscribedClipRow::leaveEvent(QEvent*) {
    if (onHover_) {
        onHover_(false);
    }
}

}  // namespace vantrel
