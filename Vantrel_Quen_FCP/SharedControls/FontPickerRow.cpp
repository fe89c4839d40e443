#include "Vantrel_Quen_FCP/SharedControls/FontPickerRow.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFaceFonts.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontListPopover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace vantrel {

namespace {

constexpr int kChevronSize = 10;

// The font's name in that very font, with the chevron, in the panel look; 23 points high.
class FontBox : public QWidget {
public:
    explicit FontBox(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("FontBox"));
        setFixedHeight(23);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    void show(const QString& postScriptName) {
        name_ = FontFaceFonts::displayName(postScriptName);
        font_ = FontFaceFonts::face(postScriptName, 11);
        update();
    }

    const QString& shownName() const { return name_; }

    // The box takes all the width the row offers; this is what it asks for alone.
    QSize sizeHint() const override { return {160, 23}; }
    QSize minimumSizeHint() const override { return {60, 23}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintQVPanelBackground(painter, rect(), 8);
        paintQVPanelBorder(painter, rect(), 8);
        const QRect content = rect().adjusted(8, 0, -8, 0);
        const QRectF chevron(content.right() + 1 - kChevronSize, content.center().y() + 0.5 - kChevronSize / 2.0,
                             kChevronSize, kChevronSize);
        Symbols::paint(painter, "chevron.up.chevron.down", chevron, Palette::secondary());
        const QRect text = content.adjusted(0, 0, -(kChevronSize + 4), 0);
        painter.setFont(font_);
        painter.setPen(Palette::primary());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(name_, Qt::ElideRight, text.width()));
    }

private:
    QString name_;
    QFont font_;
};

}  // namespace

FontPickerRow::FontPickerRow(const QString& selectedFont, ColorSwatch::Components textColour, FontFavorites& favorites,
                             QWidget* parent)
    : QWidget(parent),
      selectedFont_(selectedFont),
      favorites_(favorites),
      box_(new FontBox(this)),
      swatch_(new ColorSwatch(textColour, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QLabel* caption =
        makeTextLabel(tr("Font"), Palette::systemFont(Palette::kCaptionFontSize), Palette::secondary(), this);
    caption->setFixedWidth(68);
    row->addWidget(caption);
    row->addWidget(box_, 1);
    row->addWidget(swatch_);

    static_cast<FontBox*>(box_)->show(selectedFont_);
    box_->installEventFilter(this);
    connect(swatch_, &ColorSwatch::colourChanged, this, &FontPickerRow::textColourChanged);
}

void FontPickerRow::setSelectedFont(const QString& postScriptName) {
    selectedFont_ = postScriptName;
    static_cast<FontBox*>(box_)->show(postScriptName);
}

bool FontPickerRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        toggleList();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FontPickerRow::toggleList() {
    if (list_) {
        list_->close();
        return;
    }
    // A new list each time, so its search starts empty and it reads the fonts of that moment.
    list_ = FontListPopover::present(box_, selectedFont_, favorites_, [this](const QString& postScriptName) {
        setSelectedFont(postScriptName);
        emit selectedFontChanged(postScriptName);
    });
}

}  // namespace vantrel
