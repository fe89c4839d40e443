/*
 * Draws a ring over a parent widget and shows a card with text and buttons for a guided tour, and
 * converts between Qt widget coordinates and screen coordinates with y up. showStep() presents a
 * step of a timing guide and showCard() a ready-made card with its own callbacks; both fill the
 * labels, set the spotlight and end in presentCard(). The buttons try the card's callbacks first
 * and fall back to onNext or onSkip. dismiss() clears the spotlight and callbacks and hides both
 * widgets.
 */
#include "VantrelKit/UI/QVGuideOverlay.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <optional>
#include <tuple>
#include <utility>

#include "Platform/UI/Palette.hpp"

namespace vantrel {

namespace {

constexpr int kMargin = 10;
// Negative, so that adjusting by it grows the ring outwards: a 100 by 20 target becomes 106 by 26.
constexpr double kSpotlightInset = -3;

// A symbol a guide message names, as a glyph the card's font has; a dot for any other.
QString symbolGlyph(std::string_view name) {
    return QString(QChar(name == "play.fill" ? 0x25B6 : 0x25CF));
}

QString colourNamed(std::string_view name) {
    return (name == "warn" ? Palette::warning() : Palette::accent()).name();
}

// "<symbol NAME color=C />" at the start of `text`: the glyph, coloured when C is given, and the
// tag's length; nothing when `text` does not start with such a tag.
std::optional<std::pair<QString, std::size_t>> symbolTag(std::string_view text) {
    constexpr std::string_view open = "<symbol ";
    if (!text.starts_with(open)) return std::nullopt;
    const std::size_t close = text.find("/>");
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view inner = text.substr(open.size(), close - open.size());
    std::string_view name, colour;
    // Words are split at spaces and may come in either order: play.fill and color=warn give the
    // name play.fill and the colour warn. The empty word from a doubled space is skipped, and a
    // second bare word is ignored.
    while (!inner.empty()) {
        const std::size_t space = inner.find(' ');
        const std::string_view word = inner.substr(0, space);
        if (word.starts_with("color=")) {
            colour = word.substr(6);
        } else if (!word.empty() && name.empty()) {
            name = word;
        }
        inner = space == std::string_view::npos ? std::string_view() : inner.substr(space + 1);
    }
    const QString glyph = symbolGlyph(name);
    const QString shown = colour.empty() ? glyph : QString("<span style=\"color:%1\">%2</span>").arg(colourNamed(colour), glyph);
    return std::pair{shown, close + 2};
}

QRect screenArea(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    return screen ? screen->geometry() : QRect();
}

}  // namespace

QVScreenRect QVScreenRectOfWidgetRect(const QWidget& widget, const QRectF& rect) {
    if (rect.isEmpty()) return {};
    // With y up, a rectangle's origin is its bottom-left corner. On a 1080 high screen at (0, 0),
    // a widget at global (100, 200) turns its rectangle (10, 20, 50, 30) into (110, 830, 50, 30):
    // the bottom lies at global 250, and 1080 - 250 is 830.
    const FxOSCPoint bottomLeft = QVScreenPointOfWidgetPoint(widget, rect.bottomLeft());
    return {bottomLeft.x, bottomLeft.y, rect.width(), rect.height()};
}

QRectF QVWidgetRectOfScreenRect(const QWidget& widget, const QVScreenRect& rect) {
    if (rect.empty()) return {};
    return {QVWidgetPointOfScreenPoint(widget, {rect.x, rect.y + rect.height}), QSizeF(rect.width, rect.height)};
}

FxOSCPoint QVScreenPointOfWidgetPoint(const QWidget& widget, QPointF point) {
    const QRect area = screenArea(widget);
    const QPointF global = widget.mapToGlobal(point);
    // The origin is the bottom-left corner of the widget's own screen, so the reverse conversion
    // matches only while the widget stays on that screen.
    return {global.x() - area.left(), area.top() + area.height() - global.y()};
}

QPointF QVWidgetPointOfScreenPoint(const QWidget& widget, FxOSCPoint point) {
    const QRect area = screenArea(widget);
    return widget.mapFromGlobal(QPointF(point.x + area.left(), area.top() + area.height() - point.y));
}

QString QVGuideMessageRichText(std::string_view markup) {
    struct Mark {
        std::string_view open, close, colour;
    };
    static constexpr Mark marks[] = {{"<accent>", "</accent>", "accent"}, {"<warn>", "</warn>", "warn"}};
    QString html;
    std::size_t plainStart = 0;
    // Escapes the plain text since the last tag. Cuts fall beside ASCII characters, whose bytes
    // never occur inside a multi-byte UTF-8 character, so no character is split.
    auto flushPlain = [&](std::size_t end) {
        html += QString::fromUtf8(markup.data() + plainStart, static_cast<qsizetype>(end - plainStart)).toHtmlEscaped();
    };
    std::size_t i = 0;
    while (i < markup.size()) {
        if (markup[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = markup.substr(i);
        QString replacement;
        std::size_t length = 0;
        for (const Mark& mark : marks) {
            if (rest.starts_with(mark.open)) {
                replacement = QString("<b style=\"color:%1\">").arg(colourNamed(mark.colour));
                length = mark.open.size();
            } else if (rest.starts_with(mark.close)) {
                replacement = "</b>";
                length = mark.close.size();
            }
        }
        if (length == 0) {
            if (const auto symbol = symbolTag(rest)) std::tie(replacement, length) = *symbol;
        }
        if (length == 0) {
            // An unknown tag stays in the plain run and so appears literally, escaped, instead of
            // reaching the label as HTML.
            ++i;
            continue;
        }
        flushPlain(i);
        html += replacement;
        i += length;
        plainStart = i;
    }
    flushPlain(markup.size());
    return html;
}

QVGuideOverlay::QVGuideOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName("QVGuideOverlay");
    // The overlay itself never takes the pointer; only its card does.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The card is a sibling of the overlay, not its child: mouse transparency also covers a
    // widget's children, and the buttons would get no clicks.
    card_ = new QWidget(parent);
    card_->setObjectName("QVGuideCard");
    card_->setAutoFillBackground(true);
    QPalette palette = card_->palette();
    palette.setColor(QPalette::Window, Palette::popoverBackground());
    card_->setPalette(palette);
    card_->setFixedWidth(kCardWidth);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    counter_ = new QLabel(card_);
    counter_->setFont(Palette::systemFont(Palette::kCaptionFontSize));
    counter_->setStyleSheet(QString("color: %1").arg(Palette::secondary().name(QColor::HexArgb)));
    title_ = new QLabel(card_);
    title_->setFont(Palette::systemFont(Palette::kSystemFontSize + 1, QFont::DemiBold));
    text_ = new QLabel(card_);
    text_->setWordWrap(true);
    layout->addWidget(counter_);
    layout->addWidget(title_);
    layout->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    skip_ = new QPushButton(tr("Skip Tour"), card_);
    next_ = new QPushButton(tr("Next"), card_);
    next_->setDefault(true);
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(next_);
    layout->addLayout(buttons);
    // A card's callback usually shows the next card, which replaces it: call a copy.
    connect(next_, &QPushButton::clicked, this, [this] {
        if (auto next = cardNext_) {
            next();
        } else if (onNext) {
            onNext();
        }
    });
    connect(skip_, &QPushButton::clicked, this, [this] {
        if (auto skip = cardSkip_) {
            skip();
        } else if (onSkip) {
            onSkip();
        }
    });
    // No layout manages the overlay, so it watches the parent's resizes itself; the parent must
    // not be null.
    parent->installEventFilter(this);
    hide();
    card_->hide();
}

void QVGuideOverlay::showStep(const QVTimingGuideRun& run, QWidget* spotlight) {
    const auto* step = run.currentStep();
    if (!step) return dismiss();
    // Callbacks left from an earlier card would otherwise still win over onNext and onSkip.
    cardNext_ = nullptr;
    cardSkip_ = nullptr;
    counter_->setText(tr("Step %1 of %2").arg(run.currentStepIndex() + 1).arg(run.steps().size()));
    title_->setText(QString::fromStdString(step->title));
    text_->setTextFormat(Qt::PlainText);
    text_->setText(QString::fromStdString(step->text));
    next_->setText(tr("Next"));
    next_->setVisible(!step->isDone);
    spotlight_ = spotlight;
    // Without this, a step with no widget would show the ring of the last card.
    spotlightRect_ = QRectF();
    presentCard();
}

void QVGuideOverlay::showCard(const Card& card, std::function<void()> next, std::function<void()> skip) {
    cardNext_ = std::move(next);
    cardSkip_ = std::move(skip);
    counter_->setText(tr("Step %1 of %2").arg(card.index + 1).arg(card.count));
    title_->setText(card.title);
    title_->setVisible(!card.title.isEmpty());
    // The text is taken as HTML, so plain text has to be escaped first, as
    // QVGuideMessageRichText() does.
    text_->setTextFormat(Qt::RichText);
    text_->setText(card.richText);
    next_->setText(card.nextTitle);
    next_->setVisible(!card.nextTitle.isEmpty());
    spotlight_ = nullptr;
    spotlightRect_ = card.spotlight;
    spotlightCircular_ = card.circular;
    presentCard();
}

void QVGuideOverlay::presentCard() {
    layoutCard();
    show();
    // The overlay is raised before the card, which puts the card above the ring.
    raise();
    card_->show();
    card_->raise();
    update();
}

void QVGuideOverlay::dismiss() {
    spotlight_ = nullptr;
    spotlightRect_ = QRectF();
    cardNext_ = nullptr;
    cardSkip_ = nullptr;
    // showCard() hides the title when it is empty, and showStep() does not show it again itself.
    title_->setVisible(true);
    hide();
    card_->hide();
}

bool QVGuideOverlay::cardVisible() const { return card_->isVisible(); }

void QVGuideOverlay::layoutCard() {
    QWidget* parent = parentWidget();
    setGeometry(parent->rect());
    card_->adjustSize();
    // In a 600 by 400 parent, a card 300 wide and 120 high goes to (150, 270): centred, with
    // kMargin below it.
    card_->move((parent->width() - card_->width()) / 2, parent->height() - card_->height() - kMargin);
}

bool QVGuideOverlay::eventFilter(QObject* watched, QEvent* event) {
    // A hidden overlay needs no work, as presentCard() lays out again before showing.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) layoutCard();
    return QWidget::eventFilter(watched, event);
}

void QVGuideOverlay::paintEvent(QPaintEvent*) {
    QRectF target = spotlightRect_;
    // A visible widget wins over the stored rectangle and is measured at each paint. Parent
    // coordinates can be used directly because the overlay covers the parent from (0, 0).
    if (spotlight_ && spotlight_->isVisible()) {
        target = QRectF(QRect(spotlight_->mapTo(parentWidget(), QPoint(0, 0)), spotlight_->size()));
    }
    if (target.isEmpty()) return;
    target.adjust(kSpotlightInset, kSpotlightInset, -kSpotlightInset, -kSpotlightInset);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Palette::accent(), 2));
    painter.setBrush(Palette::withOpacity(Palette::accent(), 0.08));
    // spotlightCircular_ describes showCard()'s rectangle and may be left over from it, so it is
    // ignored while a widget is the target.
    if (spotlightCircular_ && !spotlight_) {
        painter.drawEllipse(target);
    } else {
        painter.drawRoundedRect(target, 8, 8);
    }
}

}  // namespace vantrel
