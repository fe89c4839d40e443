/*
 * Draws a card's 16:9 picture and stacks the preview, overlay, badge and buttons over it. State
 * lives in the block, and the setters that touch the overlay or the children end in layOut(),
 * which places the children, copies the state to the overlay and sets the stacking order. Hovering
 * creates the GIF view and leaving deletes it; its progress signal comes back through layOut() to
 * the overlay's bar. paintEvent() draws just what lies beneath the children. middleFrame() stands
 * alone and picks a still from a GIF file.
 */
#include "Vantrel_Quen_FCP/Views/Templates/TemplateThumbnailBlock.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AnimatedGifView.hpp"

#include <QAbstractButton>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

// Leaves room for the selection ring: its 2 wide line covers 0 to 2 from the block's edge, which
// keeps 1 free before the picture begins at 3.
constexpr int kPadding = 3;
constexpr double kCornerRadius = 8;
constexpr double kRingRadius = 11;

// What lies over the picture and the preview: the edge, the preview's progress and the selection
// ring. It never takes the pointer.
class BlockOverlay : public QWidget {
public:
    explicit BlockOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool hovered = false;
    bool selected = false;
    std::optional<double> progress;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
        if (progress) {
            QPainterPath clip;
            clip.addRoundedRect(inner, kCornerRadius, kCornerRadius);
            painter.save();
            painter.setClipPath(clip);
            painter.fillRect(QRectF(inner.left(), inner.bottom() - 2, inner.width() * *progress, 2), Palette::accent());
            // Lifts the clip, which would otherwise cut off the ring, since that lies outside
            // inner.
            painter.restore();
        }
        painter.setPen(QPen(Palette::withOpacity(Palette::secondary(), hovered ? 0.4 : 0.2), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        if (selected) {
            painter.setPen(QPen(Palette::accent(), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRingRadius, kRingRadius);
        }
    }
};

}  // namespace

// Picks the frame at index count / 2: 5 of 10 frames, 0 of a single one. Gives nothing when the
// reader reports no frames or cannot decode the chosen one.
std::optional<QImage> middleFrame(const QString& gifFile) {
    QImageReader reader(gifFile);
    const int count = reader.imageCount();
    if (count <= 0) {
        return std::nullopt;
    }
    if (count > 1 && !reader.jumpToImage(count / 2)) {
        // Readers that cannot jump read their way to the frame.
        for (int i = 0; i < count / 2; ++i) {
            // With 10 frames this drops 0 to 4, so the read() after the loop returns frame 5.
            reader.read();
        }
    }
    QImage frame = reader.read();
    if (frame.isNull()) {
        return std::nullopt;
    }
    return frame;
}

TemplateThumbnailBlock::TemplateThumbnailBlock(QWidget* parent) : QWidget(parent) {
    auto* overlay = new BlockOverlay(this);
    overlay->setObjectName("overlay");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The ratio holds for the picture, not the block: 160 wide gives 154 * 9 / 16 = 86.6, rounded to
// 87, plus 6 of padding, 93.
int TemplateThumbnailBlock::heightForWidth(int width) const {
    return static_cast<int>(std::lround((width - 2 * kPadding) * 9.0 / 16.0)) + 2 * kPadding;
}

void TemplateThumbnailBlock::setStill(std::optional<QImage> still, Placeholder placeholder) {
    still_ = std::move(still);
    placeholder_ = placeholder;
    update();
}

void TemplateThumbnailBlock::setPreviewFile(std::optional<QString> file) {
    previewFile_ = std::move(file);
    // The pointer may already rest on the card when the file becomes known, so the preview starts
    // now. One already playing keeps its old file until the next hover.
    if (hovered_ && !gif_) {
        setHovered(true);
    }
}

void TemplateThumbnailBlock::setSelected(bool selected) {
    selected_ = selected;
    layOut();
}

void TemplateThumbnailBlock::setBadge(QWidget* badge) {
    // The block owns its badge and deletes the old one first, so pass a different widget, or null
    // for none.
    delete badge_;
    badge_ = badge;
    if (badge_ != nullptr) {
        badge_->setParent(this);
        badge_->show();
    }
    layOut();
}

void TemplateThumbnailBlock::addButton(Corner corner, QAbstractButton* button) {
    button->setParent(this);
    buttons_.emplace_back(corner, button);
    layOut();
}

void TemplateThumbnailBlock::setHovered(bool hovered) {
    hovered_ = hovered;
    if (hovered && previewFile_ && !gif_) {
        // A new view each time: the preview starts from its first frame.
        gif_ = new AnimatedGifView(*previewFile_, this);
        connect(gif_, &AnimatedGifView::progressChanged, this, [this](double progress) {
            progress_ = progress;
            layOut();
        });
        gif_->show();
    } else if (!hovered && gif_) {
        // gif_ is a QPointer and turns null with the delete, which is what layOut() and
        // paintEvent() test.
        delete gif_;
        progress_ = 0;
    }
    layOut();
}

void TemplateThumbnailBlock::resizeEvent(QResizeEvent*) { layOut(); }

void TemplateThumbnailBlock::layOut() {
    const QRect inner = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (gif_) {
        gif_->setGeometry(inner);
    }
    // The cast holds because the constructor gives this name to a BlockOverlay; searching direct
    // children alone keeps out a like-named widget inside a badge.
    auto* overlay = static_cast<BlockOverlay*>(findChild<QWidget*>("overlay", Qt::FindDirectChildrenOnly));
    overlay->setGeometry(rect());
    overlay->hovered = hovered_;
    overlay->selected = selected_;
    overlay->progress = gif_ ? std::optional(progress_) : std::nullopt;
    // The order of the raise() calls makes the stack: GIF, overlay, badge, then buttons on top.
    overlay->raise();
    overlay->update();
    if (badge_ != nullptr) {
        const QSize size = badge_->sizeHint();
        badge_->setGeometry(inner.center().x() - size.width() / 2, inner.top() + 6, size.width(), size.height());
        badge_->raise();
    }
    // These edges move inwards as buttons are placed. right() is the last column inside, hence +
    // 1: at 160 wide topTrailing starts at 157, and two buttons 20 wide land at 137 and 117.
    int topLeading = inner.left(), topTrailing = inner.right() + 1;
    int bottomLeading = inner.left(), bottomTrailing = inner.right() + 1;
    for (auto& [corner, button] : buttons_) {
        const QSize size = button->sizeHint();
        QPoint at;
        switch (corner) {
            case Corner::topLeading:
                at = {topLeading, inner.top()};
                topLeading += size.width();
                break;
            case Corner::topTrailing:
                topTrailing -= size.width();
                at = {topTrailing, inner.top()};
                break;
            case Corner::bottomLeading:
                at = {bottomLeading, inner.bottom() + 1 - size.height()};
                bottomLeading += size.width();
                break;
            case Corner::bottomTrailing:
                bottomTrailing -= size.width();
                at = {bottomTrailing, inner.bottom() + 1 - size.height()};
                break;
        }
        button->setGeometry(QRect(at, size));
        button->raise();
    }
}

void TemplateThumbnailBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    QPainterPath clip;
    clip.addRoundedRect(inner, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.fillPath(clip, Palette::white(0.06));
    if (gif_) {
        return;
    }
    if (still_ && !still_->isNull()) {
        // Aspect fill: the picture covers the block, centred, its overflow cut off.
        const QSizeF picture = QSizeF(still_->size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
        // A square still in a 160 by 93 block becomes 154 by 154 over an inner area 154 by 87, so
        // 33.5 is cut at top and bottom.
        const QRectF target(inner.center() - QPointF(picture.width() / 2, picture.height() / 2), picture);
        painter.drawImage(target, *still_);
        return;
    }
    if (placeholder_ == Placeholder::symbol) {
        Symbols::paint(painter, "textformat", QRectF(inner.center() - QPointF(10, 10), QSizeF(20, 20)),
                       Palette::secondary());
    } else {
        painter.setPen(QPen(Palette::secondary(), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock: the arc starts
        // at the top and runs three quarters round, leaving the upper right open.
        painter.drawArc(QRectF(inner.center() - QPointF(7, 7), QSizeF(14, 14)), 90 * 16, 270 * 16);
    }
}

}  // namespace vantrel
