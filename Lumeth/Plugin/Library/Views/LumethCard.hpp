#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Library/LumethBrowserModel.hpp"

class QMenu;
class QToolButton;

namespace vantrel {

class LumethBadge;
class LumethCard;
class QVInlineRenameField;

// What a card reports; the browser view decides. Every method takes the card first.
class LumethCardOwner {
public:
    // A click on any card but a catalogue entry that is not installed.
    virtual void cardClicked(LumethCard& card) = 0;
    // A click on a catalogue entry that is not installed, or its download or update button.
    virtual void cardDownload(LumethCard& card) = 0;
    virtual void cardPublish(LumethCard& card) = 0;
    // A confirmed deletion of the user's own entry, or an installed entry's uninstall button.
    virtual void cardDelete(LumethCard& card) = 0;
    virtual void cardToggleFavorite(LumethCard& card) = 0;
    // Renaming ended with a new, non-empty name.
    virtual void cardRename(LumethCard& card, const std::string& newName) = 0;
    virtual void cardDidBeginRename(LumethCard& card, bool began) = 0;

protected:
    ~LumethCardOwner() = default;
};

// One card of the browser: the 16:9 picture, the category badge over its top, the star and the
// hover buttons in its corners, and the name (renamed in place on a double click for the user's own
// entries) with the author badge under it. Decides nothing: every action goes to its owner, which
// rebuilds the cards. Main thread.
class LumethCard : public QWidget {
public:
    LumethCard(LumethBrowserItem item, double width, bool favorite, LumethCardOwner* owner, QWidget* parent = nullptr);
    ~LumethCard() override;

    const LumethBrowserItem& item() const { return item_; }
    bool favorite() const { return favorite_; }
    double thumbnailHeight() const { return imageHeight_; }

    void setHovered(bool hovered);
    bool hovered() const { return hovered_; }
    // Where the pointer is, in the card's coordinates: the author badge expands under it.
    void setHoverPoint(QPointF point);
    // Shows another picture (a community preview that arrived); the item keeps its own.
    void setThumbnail(LumethThumbnail thumbnail);
    const LumethThumbnail& shownThumbnail() const { return thumbnail_; }

    bool renaming() const { return renaming_; }
    void beginRename();

    // Parts, for the browser's tests and tools.
    QVInlineRenameField& nameField() const { return *name_; }
    QToolButton& favoriteButton() const { return *favoriteButton_; }
    QToolButton* deleteButton() const { return deleteButton_; }
    QToolButton* publishButton() const { return publishButton_; }
    QToolButton* downloadButton() const { return downloadButton_; }
    const std::vector<QToolButton*>& hoverButtons() const { return hoverButtons_; }
    LumethBadge* authorBadge() const { return authorBadge_; }
    LumethBadge& typeBadge() const { return *typeBadge_; }
    const QString& typeTooltip() const { return typeTooltip_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* iconButton(const char* symbol, int pointSize, const QColor& tint, const QString& tooltip,
                            const QRect& frame, void (LumethCard::*action)());
    void favoritePressed();
    void publishPressed();
    void downloadPressed();
    void deletePressed();
    void uninstallPressed();
    void press(QPointF point, int clickCount);
    void stopEditing();
    void endRename();
    void finishRename();
    void removeRenameMonitors();

    LumethBrowserItem item_;
    LumethCardOwner* owner_;
    bool favorite_ = false;
    double width_ = 0;
    double imageHeight_ = 0;
    LumethThumbnail thumbnail_;
    QVInlineRenameField* name_ = nullptr;
    LumethBadge* authorBadge_ = nullptr;
    LumethBadge* typeBadge_ = nullptr;
    QString typeTooltip_;
    QToolButton* favoriteButton_ = nullptr;
    QToolButton* deleteButton_ = nullptr;
    QToolButton* publishButton_ = nullptr;
    QToolButton* downloadButton_ = nullptr;
    std::vector<QToolButton*> hoverButtons_;
    bool hovered_ = false;
    bool renaming_ = false;
    bool renameEnding_ = false;
    std::unique_ptr<QObject> outsideClickMonitor_;
    bool keyMonitorInstalled_ = false;
};

// The category's badge symbol and its interface text ("Generator" for anything unfamiliar).
struct LumethCategoryLook {
    const char* symbol;
    const char* label;
};
LumethCategoryLook LumethCategoryLookFor(std::string_view category);

}  // namespace vantrel
