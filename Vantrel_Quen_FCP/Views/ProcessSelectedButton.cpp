/*
 * Lays an info symbol over the corner of a bordered button and explains the button in a popover
 * while the pointer is on the symbol. The symbol's enter and leave events call setShowInfo on the
 * owner, which creates the popover and takes it down again.
 */
#include "Vantrel_Quen_FCP/Views/ProcessSelectedButton.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/SymbolText.hpp"

#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace vantrel {

namespace {

// Only the colour depends on the enabled state, so sizeHint can ask for either look and get the
// same size.
SymbolText buttonLook(bool enabled) {
    return {QStringLiteral("arrow.trianglehead.2.counterclockwise"), 13, QObject::tr("Process Selected"),
            Palette::systemFont(13, QFont::Medium), enabled ? Palette::primary() : Palette::tertiary(), 4};
}

// The standard bordered button with the symbol and the label centred in it.
class BorderedButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override {
        // The added 12 in height matches the 6 above and below that paintEvent leaves free; of the
        // 24 in width, 16 are its side margins and 8 are spare.
        const QSize content = buttonLook(true).sizeHint();
        return {content.width() + 24, content.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class draws the frame and its pressed or disabled state. The button is given no
        // text, so nothing lies under the label painted next.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        buttonLook(isEnabled()).paint(painter, rect().adjusted(8, 6, -8, -6), Qt::AlignHCenter);
    }
};

// The info symbol: hovering it shows or hides the explanation.
class InfoSymbol : public SymbolTextLabel {
public:
    InfoSymbol(ProcessSelectedButton& owner, QWidget* parent)
        : SymbolTextLabel({QStringLiteral("info.circle"), 10, {}, {}, Palette::secondary(), 0}, QMargins(0, 0, 4, 6),
                          parent),
          owner_(owner) {}

protected:
    void enterEvent(QEnterEvent* event) override {
        SymbolTextLabel::enterEvent(event);
        owner_.setShowInfo(true);
    }
    void leaveEvent(QEvent* event) override {
        SymbolTextLabel::leaveEvent(event);
        owner_.setShowInfo(false);
    }

private:
    ProcessSelectedButton& owner_;
};

}  // namespace

ProcessSelectedButton::ProcessSelectedButton(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    button_ = new BorderedButton(this);
    // The label is only painted, so screen readers need the name given here.
    button_->setAccessibleName(tr("Process Selected"));
    grid->addWidget(button_, 0, 0);
    info_ = new InfoSymbol(*this, this);
    grid->addWidget(info_, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    // Both widgets share one grid cell, so the symbol must be on top to be seen and to get the
    // pointer.
    info_->raise();
}

void ProcessSelectedButton::setShowInfo(bool show) {
    // Testing popover_ in both branches makes repeated calls harmless: a second show makes no
    // second popover, and a hide without one does nothing.
    if (show && popover_ == nullptr) {
        popover_ = new Popover(info_, Popover::Behaviour::passive);
        auto* text = new QLabel(tr("Mix and match settings by processing only the selected clips."));
        text->setFont(Palette::systemFont(11));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setContentsMargins(8, 8, 8, 8);
        popover_->setContent(text);
        popover_->showAnchored(info_, Popover::ArrowEdge::top);
    } else if (!show && popover_ != nullptr) {
        popover_->close();
        popover_->deleteLater();
        // Cleared at once, though the object is deleted later, so the next hover builds a new
        // popover and infoPopover returns null meanwhile.
        popover_ = nullptr;
    }
}

}  // namespace vantrel
