/*
 * Builds one browser card and turns mouse and key input into calls on its owner. The constructor
 * fixes every position from the given width and creates only the buttons that suit the item's
 * kind; hovering later just shows or hides them. Renaming runs through a fixed chain: beginRename
 * opens the field, then Escape, Return or a loss of focus leads to endRename, which schedules
 * finishRename for the next turn of the event loop. renaming_ and renameEnding_ keep that chain
 * from starting or ending twice. An owner call may destroy the card, so code that goes on after
 * one checks a QPointer first.
 */
#include "Lumeth/Plugin/Library/Views/LumethCard.hpp"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cmath>

#include "Lumeth/Plugin/Library/Views/LumethBadge.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/UI/QVInlineRenameField.hpp"

namespace vantrel {

namespace {

constexpr int kNameRowHeight = 16;
constexpr int kBelowPicture = 19;  // 3 points of gap and the name row

// Mixes channel by channel: an amount of 0 gives the first colour, 1 the second. The result is
// opaque whatever alpha the two had.
QColor blend(const QColor& from, const QColor& to, double amount) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount), 1.0f);
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

// The QImage constructor only wraps the thumbnail's bytes, so copy() gives the result pixels of
// its own. Rows are tightly packed at width * 4 bytes. A missing or zero-sized thumbnail gives a
// null image, which paintEvent skips.
QImage imageOf(const LumethThumbnail& thumbnail) {
    if (!thumbnail || thumbnail->width == 0 || thumbnail->height == 0) return {};
    return QImage(thumbnail->rgba.data(), int(thumbnail->width), int(thumbnail->height), int(thumbnail->width * 4),
                  QImage::Format_RGBA8888_Premultiplied)
        .copy();
}

}  // namespace

// The label is a text key that still has to go through LumethUIText. Both pointers refer to string
// literals, so the result can be kept for any time.
LumethCategoryLook LumethCategoryLookFor(std::string_view category) {
    const std::string normalized = LumethNormalizedCategory(category);
    if (normalized == "filter") return {"camera.filters", "Filter"};
    if (normalized == "transition") return {"rectangle.2.swap", "Transition"};
    if (normalized == "layout") return {"rectangle.grid.2x2", "Layout"};
    if (normalized == "color-transform") return {"paintbrush.fill", "Color Transform"};
    return {"sparkles", "Generator"};
}

// The picture height is rounded to whole points: a width of 150 gives 84.375, so 84, and a card 84
// + 19 = 103 high. thumbnail_ must be read from item_, as the parameter has been moved from by
// then; this relies on item_ being declared first.
LumethCard::LumethCard(LumethBrowserItem item, double width, bool favorite, LumethCardOwner* owner, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), owner_(owner), favorite_(favorite), width_(width),
      imageHeight_(std::lround(width * 9 / 16)), thumbnail_(item_.thumbnail) {
    const int w = int(width_);
    const int imageHeight = int(imageHeight_);
    const int height = imageHeight + kBelowPicture;
    resize(w, height);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);

    name_ = new QVInlineRenameField(QString::fromStdString(item_.name), this);
    name_->setFont(Palette::systemFont(10.5));
    name_->setAlignment(Qt::AlignLeft);
    setTextColor(*name_, Palette::secondary());
    // Copied after the text colour was set, so putting this palette back keeps that colour.
    QPalette transparent = name_->palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    name_->setPalette(transparent);
    // The name has a margin of 1 on each side. On a 160-wide card with a 40-wide badge it shrinks
    // to 160 - 2 - 44 = 114 and ends at 115, while the badge starts at 119, which leaves a gap of
    // 4.
    int nameWidth = w - 2;
    if (!item_.author.empty()) {
        const QColor accent = Palette::accent();
        authorBadge_ = new LumethBadge("person.fill", QString::fromStdString(item_.author), accent,
                                       blend(Palette::windowBackground(), accent, 0.15), std::floor(width_ / 3), this);
        // y up, the badge centred on the 16-point name row.
        const int yUp = int(std::lround((16.0 - authorBadge_->height()) / 2));
        authorBadge_->move(w - 1 - authorBadge_->width(), height - yUp - authorBadge_->height());
        nameWidth = w - 2 - (authorBadge_->width() + 4);
    }
    name_->setGeometry(1, height - kNameRowHeight, nameWidth, kNameRowHeight);
    if (authorBadge_) authorBadge_->raise();

    const LumethCategoryLook look = LumethCategoryLookFor(item_.category);
    typeTooltip_ = LumethUIText(look.label);
    typeBadge_ = new LumethBadge(look.symbol, {}, Palette::white(0.9), QColor(0, 0, 0, 115), 0, this);
    typeBadge_->move(int(std::lround((width_ - typeBadge_->width()) / 2)), 6);

    // The star is kept out of hoverButtons_ because a favourite shows it without hovering too.
    favoriteButton_ = iconButton(favorite_ ? "star.fill" : "star", 11,
                                 favorite_ ? Palette::warning() : Palette::secondary(), LumethUIText("Favourite"),
                                 QRect(w - 24, 6, 18, 18), &LumethCard::favoritePressed);
    favoriteButton_->setVisible(favorite_);

    // The two lower frames differ in size but both end 6 points from the picture's right and
    // bottom edges: w - 24 + 18 and w - 28 + 22 are both w - 6.
    const QRect topLeft(6, 6, 18, 18);
    const QRect publishFrame(w - 24, imageHeight - 24, 18, 18);
    const QRect downloadFrame(w - 28, imageHeight - 28, 22, 22);
    // Buttons that a kind lacks stay null, so callers of the pointer accessors must check them. An
    // installed entry's update button and a community entry's download button share one handler.
    switch (item_.kind) {
    case LumethBrowserItemKind::custom:
        deleteButton_ = iconButton("xmark.circle.fill", 12, Palette::secondary(), LumethUIText("Delete"), topLeft,
                                   &LumethCard::deletePressed);
        publishButton_ = iconButton("arrow.up.circle.fill", 12, Palette::secondary(), LumethUIText("Publish"),
                                    publishFrame, &LumethCard::publishPressed);
        hoverButtons_ = {deleteButton_, publishButton_};
        break;
    case LumethBrowserItemKind::installed:
        deleteButton_ = iconButton("xmark.circle.fill", 12, Palette::secondary(), LumethUIText("Uninstall"), topLeft,
                                   &LumethCard::uninstallPressed);
        hoverButtons_ = {deleteButton_};
        if (item_.updateAvailable) {
            downloadButton_ = iconButton("arrow.down.circle.fill", 16, Palette::accent(), LumethUIText("Update"),
                                         downloadFrame, &LumethCard::downloadPressed);
            hoverButtons_.push_back(downloadButton_);
        }
        break;
    case LumethBrowserItemKind::community:
        downloadButton_ = iconButton("arrow.down.circle.fill", 16, Palette::accent(), LumethUIText("Download"),
                                     downloadFrame, &LumethCard::downloadPressed);
        hoverButtons_ = {downloadButton_};
        break;
    case LumethBrowserItemKind::builtin: break;
    }
    // Hidden explicitly, since child widgets would otherwise appear together with the card.
    for (QToolButton* button : hoverButtons_) button->hide();
}

// The name field is a child that the base destructor deletes later, so it still exists while its
// filter is removed here.
LumethCard::~LumethCard() { removeRenameMonitors(); }

// The card owns the button as its parent, and the handler is a member of the card, so the
// connection ends with either of them. The icon is 2 points larger than the symbol's point size.
QToolButton* LumethCard::iconButton(const char* symbol, int pointSize, const QColor& tint, const QString& tooltip,
                                    const QRect& frame, void (LumethCard::*action)()) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(Symbols::icon(symbol, tint, pointSize));
    button->setIconSize(QSize(pointSize + 2, pointSize + 2));
    button->setAccessibleDescription(tooltip);
    button->setToolTip(tooltip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    button->setGeometry(frame);
    connect(button, &QToolButton::clicked, this, action);
    return button;
}

void LumethCard::favoritePressed() { owner_->cardToggleFavorite(*this); }
void LumethCard::publishPressed() { owner_->cardPublish(*this); }
void LumethCard::downloadPressed() { owner_->cardDownload(*this); }
// Reports the same call as a confirmed deletion but asks nothing first; the owner can tell the two
// apart by the item's kind.
void LumethCard::uninstallPressed() { owner_->cardDelete(*this); }

void LumethCard::deletePressed() {
    // The user's own entry is deleted only after a confirmation.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QString::fromStdString(
        LumethFormat(LumethLocalized("Delete \u201c%@\u201d"), {item_.name}));
    QAction* confirm = menu->addAction(Symbols::icon("trash", Palette::error(), 12), title);
    menu->addAction(LumethUIText("Cancel"));
    // popup() below returns at once, so the card may be gone by the time an item is chosen.
    // Waiting one more turn also keeps the owner from destroying the card, and with it this child
    // menu, while the menu is still handling the choice.
    QPointer<LumethCard> weak(this);
    connect(confirm, &QAction::triggered, this, [weak] {
        // After the menu has closed.
        QTimer::singleShot(0, weak, [weak] {
            if (weak) weak->owner_->cardDelete(*weak);
        });
    });
    menu->popup(deleteButton_->mapToGlobal(QPoint(0, deleteButton_->height() + 2)));
}

// Leaving the card also collapses the author badge, since no further hover point would do it.
void LumethCard::setHovered(bool hovered) {
    hovered_ = hovered;
    for (QToolButton* button : hoverButtons_) button->setVisible(hovered);
    favoriteButton_->setVisible(hovered || favorite_);
    if (!hovered && authorBadge_) authorBadge_->setExpanded(false, true);
}

void LumethCard::setHoverPoint(QPointF point) {
    if (authorBadge_) authorBadge_->setExpanded(QRectF(authorBadge_->geometry()).contains(point), true);
}

void LumethCard::setThumbnail(LumethThumbnail thumbnail) {
    thumbnail_ = std::move(thumbnail);
    update();
}

void LumethCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture(0, 0, width_, imageHeight_);
    QPainterPath rounded;
    rounded.addRoundedRect(picture, 8, 8);
    painter.setClipPath(rounded);
    painter.fillRect(picture, QColor(0, 0, 0, 64));
    // Converted on each paint, so a picture replaced by setThumbnail shows up with the next
    // repaint.
    const QImage image = imageOf(thumbnail_);
    if (!image.isNull()) {
        // Scaled proportionally, up or down, and centred.
        QSizeF size = QSizeF(image.size()).scaled(picture.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(picture.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
    }
}

bool LumethCard::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Only the type badge has a tooltip of the card's own.
        auto* help = static_cast<QHelpEvent*>(event);
        if (typeBadge_->geometry().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), typeTooltip_, this);
        } else {
            // Elsewhere on the card an old tooltip is taken down, and ignoring the event lets Qt
            // offer it to the parent widget.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void LumethCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    window()->activateWindow();
    press(event->position(), 1);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so the first one
// has already gone through press() with a count of 1.
void LumethCard::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    press(event->position(), 2);
}

// The name row is tested first, so a click on it never selects or downloads the entry.
void LumethCard::press(QPointF point, int clickCount) {
    if (QRectF(name_->geometry()).contains(point)) {
        // Only a double click on the user's own entry's name renames it; other clicks there do nothing.
        if (clickCount == 2 && item_.kind == LumethBrowserItemKind::custom && !renaming_) beginRename();
        return;
    }
    if (item_.kind == LumethBrowserItemKind::community) {
        owner_->cardDownload(*this);
    } else {
        owner_->cardClicked(*this);
    }
}

// Checks neither the kind nor a rename in progress; press() does that before calling. renaming_ is
// set before the owner is told, so the owner already finds the card in that state.
void LumethCard::beginRename() {
    name_->setEditable(true);
    setTextColor(*name_, Palette::primary());
    renaming_ = true;
    owner_->cardDidBeginRename(*this, true);
    if (!keyMonitorInstalled_) {
        name_->installEventFilter(this);
        keyMonitorInstalled_ = true;
    }
    if (!outsideClickMonitor_) outsideClickMonitor_ = QVMakeFieldOutsideClickMonitor(*name_);
    // The focus is taken one turn later, after the current mouse event has been handled. The
    // rename may have ended by then, hence the second check.
    QTimer::singleShot(0, this, [this] {
        if (!renaming_) return;
        window()->activateWindow();
        name_->setFocus(Qt::MouseFocusReason);
        name_->selectAll();
        QVStyleFieldEditorAccent(*name_);
    });
}

// Acts only on the name field and only during a rename. Focus events are observed but passed on,
// so the field still handles them itself.
bool LumethCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != name_ || !renaming_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Delete and Forward Delete edit the name; they never reach the host's shortcuts.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut.
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The old name goes back first, so finishRename finds no change and reports no rename.
        if (key == Qt::Key_Escape) {
            name_->setText(QString::fromStdString(item_.name));
            stopEditing();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            stopEditing();
            return true;
        }
        break;
    }
    case QEvent::FocusIn: QVStyleFieldEditorAccent(*name_); break;
    case QEvent::FocusOut: endRename(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// Clearing the focus sends a FocusOut through eventFilter, which calls endRename; both branches
// therefore end the same way.
void LumethCard::stopEditing() {
    // Taking the focus away ends the editing; a field that never got it ends at once.
    if (name_->hasFocus()) {
        name_->clearFocus();
    } else {
        endRename();
    }
}

// Several triggers can arrive for one rename, and renameEnding_ lets only the first through. The
// rest is deferred because finishRename calls the owner, which could destroy the card while a key
// or focus event is still being delivered to its field.
void LumethCard::endRename() {
    if (!renaming_ || renameEnding_) return;
    renameEnding_ = true;
    removeRenameMonitors();
    QTimer::singleShot(0, this, &LumethCard::finishRename);
}

void LumethCard::finishRename() {
    if (!renaming_) return;
    renaming_ = false;
    renameEnding_ = false;
    name_->setEditable(false);
    setTextColor(*name_, Palette::secondary());
    setCursor(Qt::ArrowCursor);
    const std::string trimmed = name_->text().trimmed().toStdString();
    // The first owner call may destroy the card, so the owner is copied to a local and the card is
    // checked before it is touched again.
    LumethCardOwner* owner = owner_;
    QPointer<LumethCard> alive(this);
    owner->cardDidBeginRename(*this, false);
    if (!alive) return;
    // Names are compared without outer spaces: typing "  Glow " over "Glow" counts as unchanged,
    // and the field is reset to "Glow". An empty name restores the old one as well.
    if (!trimmed.empty() && trimmed != item_.name) {
        // The field keeps the typed name until the owner rebuilds the cards.
        owner->cardRename(*this, trimmed);
    } else {
        name_->setText(QString::fromStdString(item_.name));
    }
}

// Can be called repeatedly. Clearing the flag lets the next beginRename install the filter again.
void LumethCard::removeRenameMonitors() {
    if (keyMonitorInstalled_ && name_) name_->removeEventFilter(this);
    keyMonitorInstalled_ = false;
    outsideClickMonitor_.reset();
}

}  // namespace vantrel
