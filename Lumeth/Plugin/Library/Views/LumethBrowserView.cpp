/*
 * Shows the shader library as a searchable, filterable set of cards and carries out or passes on
 * what the user does to them. Filters, fetches and size changes end in a request for a rebuild; a
 * timer merges such requests, and rebuildAll skips the work when the content signature is
 * unchanged. Otherwise the old cards are thrown away and new ones laid out. Community listings,
 * previews and downloads arrive through callbacks that reach the view by a weak pointer to alive_.
 * A rename in progress or a hidden window puts a rebuild off, each with its own flag.
 */
#include "Lumeth/Plugin/Library/Views/LumethBrowserView.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Lumeth/Plugin/Community/QVCommunityClient.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/ActivitySpinner.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/UI/QVInlineRenameField.hpp"

namespace vantrel {

namespace {

constexpr const char* kCommunityFolder = "Shaders";

// HexArgb keeps the alpha, which the default colour name would drop: red at alpha 128 becomes
// "color: #80ff0000".
QString colorStyle(const QColor& color) { return QStringLiteral("color: %1").arg(color.name(QColor::HexArgb)); }

QLabel* centeredLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(Palette::systemFont(11));
    label->setStyleSheet(colorStyle(Palette::white(0.45)));
    return label;
}

// The button is not checkable, so a state such as the favourites filter shows only in the icon set
// on it. With Qt::NoFocus a click does not move the keyboard focus to the button.
QToolButton* headerToggle(const char* symbol, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(symbol, Palette::tertiary(), 12));
    button->setIconSize(QSize(14, 14));
    button->setFixedWidth(18);
    button->setToolTip(tooltip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A mouse-moved monitor: every pointer movement in the application, as a global position.
class MouseMoveMonitor : public QObject {
public:
    // Installed on the application object, the filter sees events for the widgets of every window,
    // so the handler is also called for moves elsewhere and has to pick out its own window.
    explicit MouseMoveMonitor(std::function<void(QWidget* window, QPoint global)> handler)
        : handler_(std::move(handler)) {
        qApp->installEventFilter(this);
    }
    ~MouseMoveMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::HoverMove) return false;
        // Qt also sends mouse moves to window objects that are not widgets; those are skipped.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        // Both accepted event types derive from QSinglePointEvent, which makes this cast valid; a
        // type added to the check above must do so too.
        handler_(widget->window(), static_cast<QSinglePointEvent*>(event)->globalPosition().toPoint());
        // False lets the event go on to its receiver: the monitor only watches.
        return false;
    }

private:
    std::function<void(QWidget*, QPoint)> handler_;
};

}  // namespace

// The client factory runs anew for each fetch and each download. The preview reader is called on a
// background queue, so whatever is put in its place must not touch widgets.
LumethBrowserView::LumethBrowserView(LumethLocalCatalog& catalog, QWidget* parent)
    : QWidget(parent), catalog_(catalog), model_(catalog),
      clientFactory_([] { return QVCommunityClient::make(kCommunityFolder); }),
      previewReader_(LumethReadCommunityPreview), alive_(std::make_shared<LumethBrowserView*>(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 6, 4, 4);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 6, 0);
    header->setSpacing(6);
    title_ = new QLabel(LumethUIText("Shaders"), this);
    title_->setFont(Palette::systemFont(13, QFont::DemiBold));
    title_->setStyleSheet(colorStyle(Palette::secondary()));
    search_ = new LumethSearchField(this);
    search_->setPlaceholderText(LumethUIText("Search"));
    search_->setFont(Palette::systemFont(11));
    search_->setClearButtonEnabled(true);
    search_->installEventFilter(this);
    searchOutsideClickMonitor_ = QVMakeFieldOutsideClickMonitor(*search_);
    favorites_ = headerToggle("star", LumethUIText("Favourites only"), this);
    refresh_ = headerToggle("arrow.clockwise", LumethUIText("Refresh"), this);
    header->addWidget(title_);
    header->addWidget(search_, 1);
    header->addWidget(favorites_);
    header->addWidget(refresh_);
    column->addLayout(header);

    auto* pills = new QWidget(this);
    buildCategoryPills(pills);
    column->addWidget(pills, 0, Qt::AlignHCenter);

    notice_ = new QLabel(this);
    notice_->setWordWrap(true);
    notice_->setFont(Palette::systemFont(11));
    notice_->setStyleSheet(colorStyle(Palette::error()));
    notice_->setContentsMargins(6, 0, 6, 0);
    notice_->hide();
    column->addWidget(notice_);

    well_ = new QScrollArea(this);
    // The scroll area does not stretch the document; rebuildAllNowForFingerprint sizes it from the
    // layout.
    well_->setWidgetResizable(false);
    well_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    well_->setObjectName(QStringLiteral("LumethBrowserWell"));
    well_->setStyleSheet(
        QStringLiteral("#LumethBrowserWell { background: rgba(0,0,0,51); border: 1px solid %1; border-radius: 8px; }")
            .arg(Palette::white(0.12).name(QColor::HexArgb)));
    Palette::useThinScrollBars(*well_);
    well_->viewport()->setAutoFillBackground(false);
    // Made without a parent, since setWidget below hands it to the scroll area, which then owns
    // it.
    doc_ = new LumethFlippedView;
    doc_->setAutoFillBackground(false);
    well_->setWidget(doc_);
    column->addWidget(well_, 1);

    // The empty text and the loader are children of the viewport, not of the document: they stay
    // put while it scrolls and, made after it, lie on top. No layout places them there, so the
    // code that shows them also positions them.
    empty_ = centeredLabel({}, well_->viewport());
    empty_->hide();
    initialLoader_ = new QWidget(well_->viewport());
    auto* loaderRow = new QHBoxLayout(initialLoader_);
    loaderRow->setContentsMargins(0, 0, 0, 0);
    loaderRow->setSpacing(7);
    initialLoaderSpinner_ = new ActivitySpinner(14, initialLoader_);
    auto* loaderLabel = new QLabel(LumethUIText("Loading community shaders…"), initialLoader_);
    loaderLabel->setFont(Palette::systemFont(11));
    loaderLabel->setStyleSheet(colorStyle(Palette::secondary()));
    loaderRow->addWidget(initialLoaderSpinner_, 0, Qt::AlignVCenter);
    loaderRow->addWidget(loaderLabel, 0, Qt::AlignVCenter);
    initialLoader_->adjustSize();
    initialLoader_->hide();

    // Each change of the text asks for a rebuild; while one is pending, a request due no earlier
    // is covered by it.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setQuery(text.toStdString());
        setNeedsRebuild();
    });
    connect(favorites_, &QToolButton::clicked, this, &LumethBrowserView::toggleFavoritesFilter);
    connect(refresh_, &QToolButton::clicked, this, &LumethBrowserView::refreshPressed);
}

LumethBrowserView::~LumethBrowserView() {
    // Reset first, so that callbacks still on their way find nothing to lock.
    alive_.reset();
    LumethDropMonitor(&mouseMonitor_);
    searchOutsideClickMonitor_.reset();
}

void LumethBrowserView::buildCategoryPills(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    row->setToolTip(LumethUIText("Filter by type"));
    const auto& categories = LumethShaderCategories();
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const LumethCategoryLook look = LumethCategoryLookFor(categories[i]);
        auto* pill = new QToolButton(row);
        pill->setCheckable(true);
        pill->setAutoRaise(true);
        pill->setFocusPolicy(Qt::NoFocus);
        // A symbol the palette cannot draw leaves a blank pill of the same size.
        pill->setIcon(Symbols::icon(look.symbol, Palette::secondary(), 11));
        pill->setIconSize(QSize(14, 14));
        pill->setAccessibleDescription(LumethUIText(look.label));
        pill->setToolTip(LumethUIText("Filter by type"));
        // The position i names the pill to the model, so both have to count in the order of
        // LumethShaderCategories(). Nothing links the pills to each other, so several can be on at
        // once.
        connect(pill, &QToolButton::toggled, this, [this, i](bool on) {
            model_.setCategoryPill(i, on);
            setNeedsRebuild();
        });
        pills_.push_back(pill);
        layout->addWidget(pill);
    }
}

void LumethBrowserView::toggleFavoritesFilter() {
    const bool on = !model_.favoritesOnly();
    model_.setFavoritesOnly(on);
    favorites_->setIcon(Symbols::icon(on ? "star.fill" : "star", on ? Palette::warning() : Palette::tertiary(), 12));
    setNeedsRebuild();
}

void LumethBrowserView::refreshPressed() {
    notice_->hide();
    // Every community preview is read again.
    communityThumbnails_.clear();
    reloadForcingRefresh(true);
}

void LumethBrowserView::setInitialLoaderVisible(bool visible) {
    initialLoader_->setVisible(visible);
    if (visible) {
        initialLoader_->adjustSize();
        const QSize area = well_->viewport()->size();
        // Centred by hand: in a viewport of 300 by 400, a loader of 180 by 20 goes to (60, 190).
        initialLoader_->move((area.width() - initialLoader_->width()) / 2, (area.height() - initialLoader_->height()) / 2);
        initialLoaderSpinner_->startAnimation();
    } else {
        initialLoaderSpinner_->stopAnimation();
    }
}

bool LumethBrowserView::event(QEvent* event) {
    // A hidden view needs no pointer tracking; showEvent installs the monitor again.
    if (event->type() == QEvent::Hide) LumethDropMonitor(&mouseMonitor_);
    return QWidget::event(event);
}

bool LumethBrowserView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        // Return and Escape end editing; the text and the filter stay.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            search_->clearFocus();
            // Consumed, so that neither the field nor a surrounding dialog acts on the key, for
            // instance by closing on Escape.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LumethBrowserView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (dirtyWhileHidden_) setNeedsRebuild();
    installMouseMonitor();
}

void LumethBrowserView::installMouseMonitor() {
    // The old monitor goes before a new one comes, so repeated show events do not pile up
    // monitors.
    LumethDropMonitor(&mouseMonitor_);
    mouseMonitor_ = std::make_unique<MouseMoveMonitor>([this](QWidget* window, QPoint global) {
        if (window == this->window()) updateHoverAt(global);
    });
}

void LumethBrowserView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize may leave the document width as it was; the signature comparison in rebuildAll then
    // decides whether anything is built.
    setNeedsRebuild();
}

void LumethBrowserView::updateHoverAt(QPoint globalPosition) {
    // Mapping into the document takes in the scroll position: scrolled down by 120, a pointer 40
    // below the viewport's top is at y = 160.
    const QPoint inDocument = doc_->mapFromGlobal(globalPosition);
    LumethCard* under = nullptr;
    for (LumethCard* card : cards_) {
        if (card->geometry().contains(inDocument)) {
            under = card;
            break;
        }
    }
    // The highlight changes hands only when the card under the pointer does, and moving off the
    // cards clears it. The hover point below follows every move.
    if (under != hovered_) {
        if (hovered_) hovered_->setHovered(false);
        if (under) under->setHovered(true);
        hovered_ = under;
    }
    if (hovered_) hovered_->setHoverPoint(hovered_->mapFromGlobal(globalPosition));
}

// --- reloading ---------------------------------------------------------------------------------

void LumethBrowserView::reload() { reloadForcingRefresh(false); }

void LumethBrowserView::reloadForcingRefresh(bool force) {
    // Set before the fetch starts: should the client answer at once, its callback clears the flag
    // afterwards and the flag does not stick.
    model_.setFetching(true);
    // The centred loader appears only while there is neither a finished build nor a card to look
    // at; the next full build hides it.
    if (!builtSignature_ && cards_.empty()) setInitialLoaderVisible(true);
    fetchCommunity(force);
    // An ordinary reload waits a little, so an answer within that time can be built straight away,
    // without drawing a loading row that vanishes again. A forced one rebuilds without the wait.
    setNeedsRebuildAfterDelay(force ? 0 : kReloadRebuildDelaySeconds);
}

void LumethBrowserView::refreshLocal() {
    model_.forgetLocalEntries();
    // Without a stored signature the next rebuild cannot be skipped as unchanged, even if the
    // fingerprint stays the same.
    builtSignature_.reset();
    setNeedsRebuild();
}

void LumethBrowserView::fetchCommunity(bool force) {
    std::weak_ptr<LumethBrowserView*> weak = alive_;
    // The callback changes widgets through the view, so the client has to call it on the main
    // thread.
    clientFactory_()->fetchEntries(force, [weak](std::optional<QVCommunityClient::Entries> entries,
                                                 std::optional<std::string>) {
        const auto alive = weak.lock();
        if (!alive) return;
        LumethBrowserView& view = **alive;
        view.model_.setFetching(false);
        std::vector<LumethBrowserItem> listing;
        // No entries, as after a failure, count as an empty listing, and it replaces the earlier
        // one.
        for (const auto& entry : entries.value_or(QVCommunityClient::Entries{})) {
            listing.push_back(LumethBrowserItemForCommunity(entry));
            view.loadCommunityThumbnail(entry);
        }
        view.model_.setCommunity(std::move(listing));
        view.setNeedsRebuild();
    });
}

void LumethBrowserView::loadCommunityThumbnail(const std::shared_ptr<const QVCommunityEntry>& entry) {
    const auto& url = entry->previewURLString();
    // An ID enters communityThumbnails_ only with a successful read. A failed preview is therefore
    // tried again at the next fetch, while one that arrived is kept until a refresh clears the
    // map.
    if (!url || url->empty() || communityThumbnails_.contains(entry->entryID())) return;
    std::weak_ptr<LumethBrowserView*> weak = alive_;
    // The read may block, so it runs off the main thread on copies of what it needs. Only the weak
    // pointer travels along, and it is locked back on the main thread, where widgets live and are
    // destroyed.
    DispatchQueue::global(DispatchQueue::QualityOfService::utility)
        .async([weak, reader = previewReader_, url = *url, id = entry->entryID()] {
            LumethThumbnail image = reader(url);
            if (!image) return;
            DispatchQueue::main().async([weak, id, image] {
                const auto alive = weak.lock();
                if (!alive) return;
                LumethBrowserView& view = **alive;
                // Kept for later builds; the cards already on screen get the image directly,
                // without a rebuild.
                view.communityThumbnails_[id] = image;
                // Cards of installed entries keep the library's own preview.
                for (LumethCard* card : view.cards_) {
                    if (card->item().entryID == id && !card->item().localEntry) card->setThumbnail(image);
                }
            });
        });
}

// --- rebuilding --------------------------------------------------------------------------------

void LumethBrowserView::setNeedsRebuildAfterDelay(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    // The earliest deadline wins: a pending run that comes first covers this request.
    if (rebuildScheduled_ && deadline >= rebuildDeadline_) return;
    rebuildScheduled_ = true;
    rebuildDeadline_ = deadline;
    // With a run due in 300 ms under generation 4, a request due now becomes generation 5. The
    // older timer still fires, finds that 4 is not 5 and does nothing.
    const std::uint64_t generation = ++rebuildGeneration_;
    QTimer::singleShot(int(std::lround(seconds * 1000)), this, [this, generation] {
        if (generation != rebuildGeneration_) return;  // overtaken by an earlier-due request
        rebuildScheduled_ = false;
        rebuildAll();
    });
}

bool LumethBrowserView::windowShown() const { return window() && window()->isVisible(); }

void LumethBrowserView::rebuildAll() {
    // A rebuild deletes every card, including the one whose name is being edited, so it has to
    // wait.
    if (renaming_) {
        needsRebuild_ = true;  // the rename's end asks again
        return;
    }
    if (!windowShown()) {
        dirtyWhileHidden_ = true;  // showing the view asks again
        return;
    }
    dirtyWhileHidden_ = false;
    // One fingerprint serves both the comparison and the build, so the signature stored at the end
    // belongs to what was built.
    const std::string fingerprint = catalog_.entriesFingerprint();
    const std::string signature = model_.contentSignature(documentWidth(), fingerprint);
    if (builtSignature_ == signature) return;
    rebuildAllNowForFingerprint(fingerprint);
    builtSignature_ = signature;
}

double LumethBrowserView::documentWidth() const { return well_->viewport()->width(); }

void LumethBrowserView::rebuildAllNowForFingerprint(const std::string& fingerprint) {
    auto sections = model_.buildSections(fingerprint);
    for (auto& item : sections.vantrel) {
        // Only pure community items take their picture from the previews read so far, or none yet;
        // the others keep what the model gave them.
        if (item.kind != LumethBrowserItemKind::community) continue;
        const auto arrived = communityThumbnails_.find(item.entryID);
        item.thumbnail = arrived != communityThumbnails_.end() ? arrived->second : nullptr;
    }
    for (QWidget* child : docChildren_) {
        // deleteLater waits for the event loop, so hiding takes the old widgets off the screen
        // now.
        child->hide();
        child->deleteLater();
    }
    docChildren_.clear();
    cards_.clear();
    // The hovered card is among those just given up; left set, the pointer would be used by the
    // next mouse move.
    hovered_ = nullptr;
    loadingRow_ = nullptr;

    const double width = documentWidth();
    const auto layout = LumethLayoutBrowser(sections, width, model_.fetching());
    for (const auto& title : layout.titles) {
        auto* label = new QLabel(LumethUIText(title.text.c_str()), doc_);
        label->setFont(Palette::systemFont(11, QFont::DemiBold));
        label->setStyleSheet(colorStyle(Palette::secondary()));
        label->setGeometry(int(title.frame.x), int(title.frame.y), int(title.frame.width), int(title.frame.height));
        label->show();
        docChildren_.push_back(label);
    }
    if (layout.loadingRowY) {
        loadingRow_ = new QWidget(doc_);
        loadingRow_->setGeometry(0, int(*layout.loadingRowY), int(width), 16);
        auto* spinner = new ActivitySpinner(14, loadingRow_);
        spinner->move(10, 0);
        spinner->startAnimation();
        auto* label = new QLabel(LumethUIText("Loading community shaders…"), loadingRow_);
        label->setFont(Palette::systemFont(11));
        label->setStyleSheet(colorStyle(Palette::secondary()));
        // The spinner ends at 10 + 14 = 24, the text starts at 30 and stops 10 short of the right
        // edge: a width of 300 gives it 260. The lower bound keeps a very narrow view from asking
        // for a negative width.
        label->setGeometry(30, 0, std::max(0, int(width) - 40), 15);
        loadingRow_->show();
        docChildren_.push_back(loadingRow_);
    }
    for (const auto& placed : layout.cards) {
        // The index counts within one section, so the list has to be chosen by customSection
        // before it is used.
        const auto& item = (placed.customSection ? sections.custom : sections.vantrel)[placed.index];
        auto* card = new LumethCard(item, layout.grid.cardWidth, catalog_.isFavorite(item.entryID), this, doc_);
        card->move(int(placed.frame.x), int(placed.frame.y));
        card->show();
        cards_.push_back(card);
        docChildren_.push_back(card);
    }
    doc_->setContentHeight(layout.contentHeight);
    // Rounded up, so that a height of 412.3 becomes 413 and the bottom is not cut.
    doc_->resize(int(width), int(std::ceil(layout.contentHeight)));
    setInitialLoaderVisible(false);

    const auto text = model_.emptyText(sections);
    empty_->setText(text ? LumethUIText(text->c_str()) : QString());
    empty_->setVisible(text.has_value());
    const QSize area = well_->viewport()->size();
    empty_->setGeometry(12, 0, std::max(0, area.width() - 24), area.height());
    ++buildCount_;
}

// Takes the labels placed directly in the document, in layout order. The loading row's text sits
// in a label inside the row and is not listed.
std::vector<QString> LumethBrowserView::sectionTitles() const {
    std::vector<QString> titles;
    for (const QWidget* child : docChildren_) {
        const auto* label = qobject_cast<const QLabel*>(child);
        if (label && label->parentWidget() == doc_) titles.push_back(label->text());
    }
    return titles;
}

// --- card requests -----------------------------------------------------------------------------

void LumethBrowserView::cardClicked(LumethCard& card) {
    if (onSelectEntry && card.item().localEntry) {
        // The handler gets a copy, so its entry stays valid even if the handler causes this card
        // or its item to go away. Publish, delete and rename do the same, and a card without a
        // local entry ignores all four.
        const LumethCatalogEntry entry = *card.item().localEntry;
        onSelectEntry(entry);
    }
}

void LumethBrowserView::cardPublish(LumethCard& card) {
    if (onPublishEntry && card.item().localEntry) {
        const LumethCatalogEntry entry = *card.item().localEntry;
        onPublishEntry(entry);
    }
}

void LumethBrowserView::cardDelete(LumethCard& card) {
    if (onDeleteEntry && card.item().localEntry) {
        const LumethCatalogEntry entry = *card.item().localEntry;
        onDeleteEntry(entry);
    }
}

void LumethBrowserView::cardRename(LumethCard& card, const std::string& newName) {
    if (onRenameEntry && card.item().localEntry) {
        const LumethCatalogEntry entry = *card.item().localEntry;
        // The entry still carries its data from before the rename; the new name goes along
        // separately.
        onRenameEntry(entry, newName);
    }
}

void LumethBrowserView::cardToggleFavorite(LumethCard& card) {
    // Works by entry ID, so a community card without a local entry can be a favourite too.
    catalog_.toggleFavorite(card.item().entryID);
    setNeedsRebuild();
}

void LumethBrowserView::cardDidBeginRename(LumethCard&, bool began) {
    // While this is set, rebuildAll only notes requests in needsRebuild_. However many come in, a
    // single request follows when the rename ends.
    renaming_ = began;
    if (!began && needsRebuild_) {
        needsRebuild_ = false;
        setNeedsRebuild();
    }
}

void LumethBrowserView::cardDownload(LumethCard& card) {
    // The callback keeps its own copy of this pointer and does not depend on the card, which a
    // rebuild may have removed by then.
    const auto entry = card.item().communityEntry;
    if (!entry) return;
    notice_->hide();
    std::weak_ptr<LumethBrowserView*> weak = alive_;
    clientFactory_()->downloadFiles(entry, [weak, entry](std::optional<std::map<std::string, std::string>> files,
                                                         std::optional<std::string> error) {
        const auto alive = weak.lock();
        // With the view gone, the downloaded files are dropped and nothing is installed.
        if (!alive) return;
        LumethBrowserView& view = **alive;
        const auto failed = [&](const std::string& why) {
            view.showNotice(LumethFormat(LumethLocalized("Couldn't install \u201c%@\u201d: %@"), {entry->name(), why}));
        };
        // Three failures end in the notice line: no files, with the client's reason or a stock
        // sentence; an entry that lists none; and an installation the catalogue turns down.
        if (!files) {
            failed(error.value_or(LumethLocalized("The download failed.")));
            return;
        }
        if (entry->entry().files.empty()) {
            failed(LumethLocalized("The community catalogue lists no files for this shader."));
            return;
        }
        const LumethCommunityDownload download = LumethCommunityDownloadFromFiles(*entry, *files);
        const auto outcome = view.catalog_.installCommunityID(entry->entryID(), entry->name(), entry->author(),
                                                              entry->version(), download.sections, download.previewJPEG);
        if (!outcome) failed(outcome.failure);
        // Also runs after a failed installation, so the cards are built again from what the
        // catalogue then holds.
        view.refreshLocal();
    });
}

void LumethBrowserView::showNotice(const std::string& text) {
    // A new notice replaces the one before and stays until a refresh or another download hides it.
    notice_->setText(QString::fromStdString(text));
    notice_->show();
}

}  // namespace vantrel
