#pragma once

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Library/LumethBrowserModel.hpp"
#include "Lumeth/Plugin/Library/Views/LumethCard.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"

class QLabel;
class QScrollArea;
class QToolButton;

namespace vantrel {

class ActivitySpinner;
class LumethLocalCatalog;
class QVCommunityClient;

// The shader browser: a header with title, search, favourites toggle and refresh, a row of
// category pills, and a rounded well with a scrolling document of cards in a "Vantrel" section
// (built-ins, the community listing, installed entries) and a "Custom" one (the user's own).
//
// The document is rebuilt from scratch, on the main queue, when what it shows may have changed;
// requests are coalesced (the earliest deadline wins, a generation counter retires overtaken
// ones), wait while a card is being renamed or the panel is hidden, and a build whose content
// signature equals the last one's is skipped. The community listing is fetched through the client
// bridge; previews are read on a background queue, capped in size and time. Main thread.
class LumethBrowserView : public QWidget, public LumethCardOwner {
    Q_OBJECT
public:
    using ClientFactory = std::function<std::shared_ptr<QVCommunityClient>()>;
    using PreviewReader = std::function<LumethThumbnail(const std::string& url)>;

    static constexpr double kReloadRebuildDelaySeconds = 0.35;

    explicit LumethBrowserView(LumethLocalCatalog& catalog, QWidget* parent = nullptr);
    ~LumethBrowserView() override;

    // Where community clients come from (the "Shaders" catalogue of the configured repository by
    // default) and how a preview address is read (LumethReadCommunityPreview by default).
    void setClientFactory(ClientFactory factory) { clientFactory_ = std::move(factory); }
    void setPreviewReader(PreviewReader reader) { previewReader_ = std::move(reader); }

    // Fetches the community listing again (from the client's cache when fresh) and rebuilds 0.35 s
    // later, or sooner when the fetch ends first.
    void reload();
    // Forgets the cached library listing and rebuilds (after the library changed elsewhere).
    void refreshLocal();

    std::function<void(const LumethCatalogEntry&)> onSelectEntry;
    std::function<void(const LumethCatalogEntry&)> onPublishEntry;
    std::function<void(const LumethCatalogEntry&)> onDeleteEntry;
    std::function<void(const LumethCatalogEntry&, const std::string& newName)> onRenameEntry;

    // For tests and tools.
    LumethBrowserModel& model() { return model_; }
    const std::vector<LumethCard*>& cards() const { return cards_; }
    LumethSearchField& searchField() { return *search_; }
    QToolButton& favoritesToggle() { return *favorites_; }
    QToolButton& refreshButton() { return *refresh_; }
    QToolButton& pill(std::size_t index) { return *pills_.at(index); }
    QLabel& emptyLabel() { return *empty_; }
    // Why the last thing the user did to a card (a download, a rename, a delete) failed; hidden
    // when it worked, and cleared by the next download or refresh.
    QLabel& notice() { return *notice_; }
    // Shows a failure in the notice line above the cards.
    void showNotice(const std::string& text);
    QWidget& initialLoader() { return *initialLoader_; }
    QWidget* loadingRow() const { return loadingRow_; }
    std::vector<QString> sectionTitles() const;
    LumethCard* hoveredCard() const { return hovered_; }
    // How many builds ran, and whether a rebuild is scheduled.
    int buildCount() const { return buildCount_; }
    bool rebuildScheduled() const { return rebuildScheduled_; }
    const std::map<std::string, LumethThumbnail>& communityThumbnails() const { return communityThumbnails_; }
    // The pointer moved to this global position (the mouse-moved monitor calls it).
    void updateHoverAt(QPoint globalPosition);

    // LumethCardOwner
    void cardClicked(LumethCard& card) override;
    void cardDownload(LumethCard& card) override;
    void cardPublish(LumethCard& card) override;
    void cardDelete(LumethCard& card) override;
    void cardToggleFavorite(LumethCard& card) override;
    void cardRename(LumethCard& card, const std::string& newName) override;
    void cardDidBeginRename(LumethCard& card, bool began) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildCategoryPills(QWidget* row);
    void toggleFavoritesFilter();
    void refreshPressed();
    void setInitialLoaderVisible(bool visible);

    void reloadForcingRefresh(bool force);
    void fetchCommunity(bool force);
    void loadCommunityThumbnail(const std::shared_ptr<const QVCommunityEntry>& entry);

    void setNeedsRebuild() { setNeedsRebuildAfterDelay(0); }
    void setNeedsRebuildAfterDelay(double seconds);
    void rebuildAll();
    void rebuildAllNowForFingerprint(const std::string& fingerprint);
    double documentWidth() const;
    bool windowShown() const;
    void installMouseMonitor();

    LumethLocalCatalog& catalog_;
    LumethBrowserModel model_;
    ClientFactory clientFactory_;
    PreviewReader previewReader_;
    // Work that finishes on the main queue checks this to know the view still exists.
    std::shared_ptr<LumethBrowserView*> alive_;

    QLabel* title_ = nullptr;
    LumethSearchField* search_ = nullptr;
    std::unique_ptr<QObject> searchOutsideClickMonitor_;
    QToolButton* favorites_ = nullptr;
    QToolButton* refresh_ = nullptr;
    std::vector<QToolButton*> pills_;
    QLabel* notice_ = nullptr;
    QScrollArea* well_ = nullptr;
    LumethFlippedView* doc_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* initialLoader_ = nullptr;
    ActivitySpinner* initialLoaderSpinner_ = nullptr;
    QWidget* loadingRow_ = nullptr;
    std::vector<LumethCard*> cards_;
    std::vector<QWidget*> docChildren_;
    LumethCard* hovered_ = nullptr;
    LumethEventMonitor mouseMonitor_;

    std::map<std::string, LumethThumbnail> communityThumbnails_;
    bool renaming_ = false;
    bool needsRebuild_ = false;
    bool rebuildScheduled_ = false;
    std::chrono::steady_clock::time_point rebuildDeadline_;
    std::uint64_t rebuildGeneration_ = 0;
    bool dirtyWhileHidden_ = false;
    std::optional<std::string> builtSignature_;
    int buildCount_ = 0;
};

}  // namespace vantrel
