/*
 * Lists the styles of a family as self-painted rows in a scroll area and reports a clicked one by
 * its PostScript name. Each row gets a function that emits faceChosen on the popover, so the rows
 * need no signals of their own. The tint is settled at construction, and the family is not needed
 * afterwards because the rows copy what they show.
 */
#include "Vantrel_Quen_FCP/SharedControls/FontVariantPopover.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontListRules.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFaceFonts.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

namespace {

constexpr int kWidth = 180;

// A style's name in its own face, tinted when it is the chosen font; a click picks it.
class FontVariantRow : public QWidget {
public:
    FontVariantRow(const FontVariant& variant, bool isSelected, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent),
          name_(QString::fromStdString(variant.styleName)),
          font_(FontFaceFonts::face(QString::fromStdString(variant.postScriptName), 12)),
          isSelected_(isSelected),
          onClick_(std::move(onClick)) {
        // rows() finds the rows by this name, so the two strings must stay equal.
        setObjectName(QStringLiteral("FontVariantRow"));
        // Lets code that has just the plain QWidget pointers from rows() read the selection.
        setProperty("selected", isSelected);
        setCursor(Qt::PointingHandCursor);
    }

    // The width is what the list's side margins of 6 leave of the popover: 180 - 12 = 168. The
    // added height is the 6 above and below the text that paintEvent keeps free.
    QSize sizeHint() const override { return {kWidth - 12, QFontMetrics(font_).height() + 12}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isSelected_) {
            painter.fillPath(qvPanelShape(rect(), 8), Palette::withOpacity(Palette::accent(), 0.12));
        }
        painter.setFont(font_);
        painter.setPen(Palette::primary());
        const QRect text = rect().adjusted(8, 6, -8, -6);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(name_, Qt::ElideRight, text.width()));
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            onClick_();
        }
    }

private:
    QString name_;
    QFont font_;
    bool isSelected_;
    std::function<void()> onClick_;
};

}  // namespace

FontVariantPopover::FontVariantPopover(const FontFamily& family, const QString& selectedFont, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This hides the bar only; the wheel still scrolls a list taller than the popover.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(0);
    for (const FontVariant& variant : family.variants) {
        const QString postScriptName = QString::fromStdString(variant.postScriptName);
        // The name is captured by value, because the loop's variable is gone by the time of a
        // click. The selection needs an exact match, including case.
        rows->addWidget(new FontVariantRow(
            variant, postScriptName == selectedFont, [this, postScriptName] { emit faceChosen(postScriptName); },
            list));
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    // The scroll area fills what it holds; the popover's own background shows through instead.
    list->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // The height follows from the number of styles and not from the rows' own size hints; it is
    // rounded because widgets have whole sizes.
    setFixedSize(kWidth, static_cast<int>(std::lround(FontListRules::styleListHeight(family.variants.size()))));
}

// The search goes through all levels, which it must, as the rows sit inside the scroll area's
// list. Children are found in the order they were created, which is that of the variants.
QList<QWidget*> FontVariantPopover::rows() const {
    return findChildren<QWidget*>(QStringLiteral("FontVariantRow"));
}

}  // namespace vantrel
