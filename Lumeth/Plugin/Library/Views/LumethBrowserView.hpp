#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Library/LumethBrowserModel.hpp"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace vantrel {

class LumethLocalCatalog;

// One card of the browser: the 16:9 preview, the name under it, the type and author over the
// picture and the favourite star in its corner. Reports clicks; decides nothing. Main thread.
class LumethBrowserCard : public QWidget {
    Q_OBJECT
public:
    LumethBrowserCard(LumethBrowserItem item, bool favorite, QWidget* parent);
    const LumethBrowserItem& item() const { return item_; }
    bool favorite() const { return favorite_; }

    std::function<void(LumethBrowserCard&)> onClicked;
    std::function<void(LumethBrowserCard&)> onToggleFavorite;

    // Where the star sits, in the card's coordinates.
    QRect starRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    LumethBrowserItem item_;
    bool favorite_ = false;
    bool hovered_ = false;
};

// The shader browser: a header with title, search, favourites toggle and refresh, a row of
// category pills, and a scrolling well of cards in a "Vantrel" and a "Custom" section. Filter
// changes rebuild the document on the next turn of the event loop, and only when what it shows
// changed. Main thread.
class LumethBrowserView : public QWidget {
    Q_OBJECT
public:
    LumethBrowserView(LumethLocalCatalog& catalog, QWidget* parent = nullptr);

    LumethBrowserModel& model() { return model_; }
    // Forgets the cached library listing and rebuilds (after the library changed elsewhere).
    void refreshLocal();
    // Shows a community listing (and ends the loading row).
    void setCommunityListing(std::vector<LumethBrowserItem> listing);
    // Builds now when anything shown changed.
    void rebuildIfNeeded();

    std::function<void(const LumethCatalogEntry&)> onSelectEntry;
    // The refresh button; the owner fetches the community listing again.
    std::function<void()> onRefresh;

    // For tests and tools: the cards of the last build, the search field, the favourites toggle,
    // the pills and the empty-state text.
    std::vector<LumethBrowserCard*> cards() const { return cards_; }
    QLineEdit& searchField() { return *search_; }
    QToolButton& favoritesToggle() { return *favorites_; }
    QToolButton& pill(std::size_t index) { return *pills_.at(index); }
    QLabel& emptyLabel() { return *empty_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setNeedsRebuild();
    void rebuild(const std::string& fingerprint);
    double documentWidth() const;

    LumethLocalCatalog& catalog_;
    LumethBrowserModel model_;
    QLabel* title_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* favorites_ = nullptr;
    QToolButton* refresh_ = nullptr;
    std::vector<QToolButton*> pills_;
    QScrollArea* well_ = nullptr;
    QWidget* doc_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<LumethBrowserCard*> cards_;
    std::vector<QWidget*> docChildren_;
    std::optional<std::string> builtSignature_;
    bool rebuildScheduled_ = false;
};

}  // namespace vantrel
