/*
 * Measures and paints a small rounded badge and moves it between a capped and a natural width. The
 * constructor lays out the icon and the text once and fixes both widths; setExpanded picks one of
 * them, and setWidth applies it to the badge and its label, at once or animated. The label shows
 * elided text, so the whole text travels with it as a property and is elided afresh for each new
 * width.
 */
#include "Lumeth/Plugin/Library/Views/LumethBadge.hpp"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/TextLabel.hpp"

namespace vantrel {

namespace {

constexpr int kInset = 5;
constexpr int kIconSide = 9;  // the symbol at 8 points, medium weight
constexpr int kAnimationMilliseconds = 140;

int roundHalfAway(double value) { return int(std::lround(value)); }

}  // namespace

LumethBadge::LumethBadge(const std::string& symbol, const QString& text, QColor color, QColor fill, double maxWidth,
                         QWidget* parent)
    : QWidget(parent), color_(color), fill_(fill) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    double iconWidth = 0;
    double iconHeight = 0;
    if (!symbol.empty() && Symbols::has(symbol)) {
        symbol_ = symbol;
        iconWidth = kIconSide;
        iconHeight = kIconSide;
    }
    double labelWidth = 0;
    double labelHeight = 0;
    if (!text.isEmpty()) {
        label_ = makeTextLabel(text, Palette::systemFont(9, QFont::Medium), color, this);
        label_->adjustSize();
        labelWidth = label_->width();
        labelHeight = label_->height();
    }
    const double gap = (iconWidth > 0 && labelWidth > 0) ? 3 : 0;
    // A 9 pixel icon, the gap of 3, a 40 pixel text and both insets of 5 give 62; without an icon
    // or a text the gap falls away.
    fullWidth_ = roundHalfAway(iconWidth + gap + labelWidth + 2 * kInset);
    const int height = roundHalfAway(std::max(iconHeight, labelHeight) + 4);
    compactWidth_ = maxWidth > 0 ? std::min(fullWidth_, double(roundHalfAway(maxWidth))) : fullWidth_;
    resize(int(compactWidth_), height);
    if (iconWidth > 0) {
        iconRect_ = QRect(kInset, roundHalfAway((height - iconHeight) / 2), int(iconWidth), int(iconHeight));
    }
    if (label_) {
        const int x = int(iconWidth > 0 ? kInset + iconWidth + gap : kInset);
        // In a badge capped at 50, an icon and its gap put the text at x = 17 and leave it 50 - 17
        // - 5 = 28 pixels.
        label_->setGeometry(x, roundHalfAway((height - labelHeight) / 2), int(compactWidth_) - x - kInset,
                            int(labelHeight));
        label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, label_->width()));
        label_->setProperty("fullText", text);
    }
}

void LumethBadge::setExpanded(bool expanded, bool animated) {
    if (!truncated() || expanded == expanded_) return;
    expanded_ = expanded;
    setWidth(int(expanded ? fullWidth_ : compactWidth_), animated);
}

void LumethBadge::setWidth(int width, bool animated) {
    // QRect::right() is x + width - 1, hence the + 1. A badge at x = 100 growing from 50 to 62
    // gets x = 88 and still ends at 150.
    const QRect frame(geometry().right() + 1 - width, y(), width, height());
    QRect labelFrame;
    if (label_) {
        labelFrame = QRect(label_->x(), label_->y(), width - label_->x() - kInset, label_->height());
        const QString full = label_->property("fullText").toString();
        // The new text is set before any movement, so a growing label already holds the longer
        // text while its frame catches up.
        label_->setText(label_->fontMetrics().elidedText(full, Qt::ElideRight, labelFrame.width()));
    }
    if (!animated) {
        setGeometry(frame);
        if (label_) label_->setGeometry(labelFrame);
        return;
    }
    auto* group = new QParallelAnimationGroup(this);
    const auto animate = [&](QWidget* target, const QRect& to) {
        auto* animation = new QPropertyAnimation(target, "geometry", group);
        animation->setDuration(kAnimationMilliseconds);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // No start value is given, so each animation sets off from the geometry its target has
        // when the group starts.
        animation->setEndValue(to);
        group->addAnimation(animation);
    };
    animate(this, frame);
    if (label_) animate(label_, labelFrame);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void LumethBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(pill, fill_);
    if (!symbol_.empty()) Symbols::paint(painter, symbol_, QRectF(iconRect_), color_);
}

}  // namespace vantrel
