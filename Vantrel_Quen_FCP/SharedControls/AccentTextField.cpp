#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"

#include "Platform/UI/Palette.hpp"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vantrel {

namespace {

// Qt draws the caret in the text colour and offers no setting for it. This style gives the field
// a caret of no width, so only the accent caret the field paints itself is seen.
class HiddenCaretStyle : public QProxyStyle {
public:
    HiddenCaretStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) {
            return 0;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle& hiddenCaretStyle() {
    // Owned by the application, so it goes when the application does.
    static QStyle* style = [] {
        auto* created = new HiddenCaretStyle();
        created->setParent(qApp);
        return created;
    }();
    return *style;
}

}  // namespace

AccentTextField::AccentTextField(QWidget* parent) : QLineEdit(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyle(&hiddenCaretStyle());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Highlight, Palette::withOpacity(Palette::accent(), 0.3));
    colours.setColor(QPalette::HighlightedText, colours.color(QPalette::Text));
    setPalette(colours);
    blink_.setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
    connect(&blink_, &QTimer::timeout, this, [this] {
        caretShown_ = !caretShown_;
        update();
    });
    // Typing keeps the caret visible, as the platform does.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        if (hasFocus()) {
            restartBlink();
        }
    });
}

QString AccentTextField::applyFilter(const std::function<std::string(std::string_view)>& filter) {
    const QString current = text();
    const QString kept = QString::fromStdString(filter(current.toStdString()));
    if (kept != current) {
        const int caret =
            static_cast<int>(QString::fromStdString(filter(current.left(cursorPosition()).toStdString())).size());
        setText(kept);
        setCursorPosition(std::min(caret, static_cast<int>(kept.size())));
    }
    return kept;
}

void AccentTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    restartBlink();
}

void AccentTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    blink_.stop();
    caretShown_ = false;
    update();
}

void AccentTextField::restartBlink() {
    caretShown_ = true;
    blink_.start();
    update();
}

void AccentTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!hasFocus() || !caretShown_ || hasSelectedText() || isReadOnly()) {
        return;
    }
    // The line control reports a rectangle reaching 5 pixels left of the caret position.
    const QRect caret = cursorRect();
    QPainter painter(this);
    painter.fillRect(QRect(caret.left() + 5, caret.top(), 1, caret.height()), Palette::accent());
}

}  // namespace vantrel
