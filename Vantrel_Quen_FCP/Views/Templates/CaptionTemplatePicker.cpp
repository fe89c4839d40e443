/*
 * Shows the caption templates as cards and feeds what the user does back into rules_. Control runs
 * in a circle: a click or toggle changes a value of the rules or the model, the observers set in
 * the constructor see it, and rebuildLists replaces both sections with new cards read from the
 * rules. Changes that touch only the toolbar go to refreshToolbar instead. The toolbar, scroll
 * area and parameter panel are built once and stay. Preview files loaded by community cards are
 * kept in previews_, which outlives the cards, until the destructor deletes them.
 */
#include "Vantrel_Quen_FCP/Views/Templates/CaptionTemplatePicker.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TemplateSearchField.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateFavorites.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/CaptionTemplateCard.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/CommunityTemplateCard.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateGrid.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateParamsPanel.hpp"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr double kPickerTitleFontSize = 15;
constexpr int kParametersWidth = 225;

// Starts without a symbol, so showSymbol must supply one before the button is of use.
QAbstractButton* toolbarToggle() {
    auto* button = new SymbolTextButton(SymbolText{{}, 11, {}, Palette::systemFont(11), Palette::secondary(), 0},
                                        QMargins(2, 2, 2, 2));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The button must be a SymbolTextButton, as those from toolbarToggle are: the cast is unchecked.
void showSymbol(QAbstractButton* button, const QString& symbol, const QColor& colour) {
    static_cast<SymbolTextButton*>(button)->setContent(
        SymbolText{symbol, 11, {}, Palette::systemFont(11), colour, 0});
}

// A notice of the toolbar: a symbol and a text at 10 points, medium weight, in one colour.
QWidget* notice(const QString& symbol, const QString& text, const QColor& colour) {
    auto* label = new SymbolTextLabel(SymbolText{symbol, 10, text, Palette::systemFont(10, QFont::Medium), colour, 4});
    label->setAccessibleName(text);  // painted, so assistive tools learn it only from here
    return label;
}

}  // namespace

// rules_ takes model_, not the parameter, which has been moved from by then; this holds because
// model_ is declared first. The favourites, community and parameters pointers of the environment
// are dereferenced here and must not be null. The toolbar and parameter panel are made before the
// observers and the first rebuildLists, which use them.
CaptionTemplatePicker::CaptionTemplatePicker(std::shared_ptr<AudioModel> model,
                                             TemplatePickerModel::Environment environment, bool hidePerWord,
                                             std::function<void(const CaptionTemplate&)> onRemoveCustom,
                                             std::shared_ptr<const HttpClient> http, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      rules_(model_, environment, hidePerWord),
      onRemoveCustom_(std::move(onRemoveCustom)),
      http_(std::move(http)),
      folders_(environment.folders) {
    // A cancelled dialog gives an empty name, which becomes nullopt, so nothing is imported.
    chooseTemplateFile = [this]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(this, tr("Import Template"), {},
                                                          tr("Motion title templates (*.moti *.MOTI)"));
        if (file.isEmpty()) {
            return std::nullopt;
        }
        return std::filesystem::path(file.toStdString());
    };
    setAcceptDrops(true);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    toolbar_ = makeToolbar();
    stack->addWidget(toolbar_);

    auto* content = new QHBoxLayout;
    content->setSpacing(8);
    auto* lists = new QWidget;
    sections_ = new QVBoxLayout(lists);
    sections_->setContentsMargins(0, 2, 0, 2);
    sections_->setSpacing(8);
    // Stays below the sections that rebuildLists inserts at 0 and 1, and takes the spare height so
    // they sit at the top.
    sections_->addStretch(1);
    // The cards follow the list's width; they never push it wider than the view.
    sections_->setSizeConstraint(QLayout::SetNoConstraint);
    lists->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    scroll_ = new ScrollShadowView(lists, 20, 2);
    content->addWidget(scroll_, 1);
    // The chosen template's parameter values, as tall as the lists.
    parameters_ = new TemplateParamsPanel(model_->selectedTemplate.get().id, *environment.parameters);
    parameters_->setFixedWidth(kParametersWidth);
    content->addWidget(parameters_);
    stack->addLayout(content, 1);

    const auto rebuild = [this](const auto&) { rebuildLists(); };
    observeValue(this, model_->captionTemplates, rebuild);
    observeValue(this, model_->selectedTemplate, rebuild);
    observeValue(this, model_->selectedTemplate,
                 [this](const CaptionTemplate& selected) { parameters_->setTemplateID(selected.id); });
    observeValue(this, environment.favorites->ids, rebuild);
    // The rules react first, so that the rebuild reads them in their new state.
    observeValue(this, environment.community->templates, [this](const auto&) {
        rules_.communityTemplatesChanged();
        rebuildLists();
    });
    observeValue(this, environment.community->isLoading, rebuild);
    observeValue(this, environment.community->error, rebuild);
    // This, the session values and the download error are shown only in the toolbar, so the cards
    // are left alone.
    observeValue(this, environment.community->needsFCPRestart, [this](const auto&) { refreshToolbar(); });
    observeValue(this, environment.parameters->sessionValues, [this](const auto&) { refreshToolbar(); });
    observeValue(this, rules_.searchText, rebuild);
    observeValue(this, rules_.showFavoritesOnly, rebuild);
    observeValue(this, rules_.showPerWordOnly, rebuild);
    observeValue(this, rules_.showCommunity, rebuild);
    observeValue(this, rules_.installing, rebuild);
    observeValue(this, rules_.downloadError, [this](const auto&) { refreshToolbar(); });
    rebuildLists();
}

// The error code overload keeps a file that cannot be removed from throwing out of the destructor.
CaptionTemplatePicker::~CaptionTemplatePicker() {
    for (const auto& [id, file] : previews_) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

// No observer watches this setting, so the lists and toolbar are refreshed by hand.
void CaptionTemplatePicker::setHidePerWord(bool hidePerWord) {
    rules_.setHidePerWord(hidePerWord);
    rebuildLists();
}

// Creates the widgets refreshToolbar later changes, so it must run before the first refresh. The
// toggles' handlers only flip a value in rules_; the observers then redraw the icons and lists.
QWidget* CaptionTemplatePicker::makeToolbar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(makeTextLabel(tr("Style"), Palette::systemFont(kPickerTitleFontSize), Palette::secondary(), bar));

    auto* searchBox = new QWidget;
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 2, 8, 2);
    searchRow->setSpacing(4);
    searchRow->addWidget(new SymbolTextLabel(SymbolText{"magnifyingglass", 10, {}, Palette::systemFont(10),
                                                        Palette::secondary(), 0}));
    auto* field = new TemplateSearchField;
    field->setFixedHeight(16);
    connect(field, &TemplateSearchField::searchTextChanged, this,
            [this](const QString& text) { rules_.searchText = text.toStdString(); });
    searchRow->addWidget(field, 1);
    auto* search = qvPanel(searchBox, 8);
    search->setMaximumWidth(120);
    row->addWidget(search);

    favoritesToggle_ = toolbarToggle();
    connect(favoritesToggle_, &QAbstractButton::clicked, this,
            [this] { rules_.showFavoritesOnly = !rules_.showFavoritesOnly.get(); });
    row->addWidget(favoritesToggle_);
    perWordToggle_ = toolbarToggle();
    connect(perWordToggle_, &QAbstractButton::clicked, this,
            [this] { rules_.showPerWordOnly = !rules_.showPerWordOnly.get(); });
    row->addWidget(perWordToggle_);
    communityToggle_ = toolbarToggle();
    connect(communityToggle_, &QAbstractButton::clicked, this,
            [this] { rules_.showCommunity = !rules_.showCommunity.get(); });
    row->addWidget(communityToggle_);
    refresh_ = toolbarToggle();
    showSymbol(refresh_, "arrow.clockwise", Palette::secondary());
    connect(refresh_, &QAbstractButton::clicked, this, [this] { rules_.refresh(); });
    row->addWidget(refresh_);
    row->addStretch(1);

    srtHint_ = new HelperText(tr("SRT captions don't support per-word templates"), "info.circle");
    row->addWidget(srtHint_);
    error_ = new QLabel;
    error_->setFont(Palette::systemFont(10, QFont::Medium));
    QPalette errorColours = error_->palette();
    errorColours.setColor(QPalette::WindowText, QVStatusColors::error());
    error_->setPalette(errorColours);
    row->addWidget(error_);
    restart_ = notice("arrow.trianglehead.2.counterclockwise", tr("Restart FCP"), Palette::accent());
    row->addWidget(restart_);
    reset_ = new SymbolTextButton(
        SymbolText{"arrow.uturn.backward", 10, tr("Reset"), Palette::systemFont(10), Palette::secondary(), 4}, {});
    reset_->setCursor(Qt::PointingHandCursor);
    connect(reset_, &QAbstractButton::clicked, this, [this] { rules_.resetSelectedSessionValues(); });
    row->addWidget(reset_);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return bar;
}

// Derives the toolbar's changing state from the rules alone, so it can be run again at any time
// after makeToolbar.
void CaptionTemplatePicker::refreshToolbar() {
    showSymbol(favoritesToggle_, rules_.showFavoritesOnly.get() ? "star.fill" : "star",
               rules_.showFavoritesOnly.get() ? QVStatusColors::warning() : Palette::secondary());
    showSymbol(perWordToggle_, "directcurrent",
               rules_.showPerWordOnly.get() ? QVStatusColors::success() : Palette::secondary());
    showSymbol(communityToggle_, "arrow.down.circle.fill",
               rules_.showCommunity.get() ? Palette::accent() : Palette::secondary());
    // The toggle and the SRT hint exclude each other: exactly one of them is switched on.
    perWordToggle_->setVisible(!rules_.hidePerWord());
    srtHint_->setVisible(rules_.hidePerWord());
    const auto& error = rules_.downloadError.get();
    // The symbol and the message, in the error colour.
    error_->setText(error ? QStringLiteral("⚠ ") + QString::fromStdString(*error) : QString());
    error_->setVisible(error.has_value());
    restart_->setVisible(rules_.community().needsFCPRestart.get());
    reset_->setVisible(rules_.selectedHasSessionValues());
}

// Replaces both sections in full instead of patching them, because cards take their selection,
// favourite and installed state at construction. The old sections are retired first, then the
// maker's section is filled and given at most one footer, and the custom section follows.
void CaptionTemplatePicker::rebuildLists() {
    refreshToolbar();
    // The old sections go later: a card's own click may be what changed the lists.
    for (QWidget* old : {static_cast<QWidget*>(maker_), static_cast<QWidget*>(custom_)}) {
        // Both are null on the first call. Hiding takes effect at once, while deleteLater waits
        // for the event loop, so the card whose handler is running stays valid until it returns.
        if (old != nullptr) {
            old->hide();
            old->deleteLater();
        }
    }
    maker_ = new TemplateSection("Vantrel");  // the maker's name, not translated
    QWidget* selectedCard = nullptr;
    const auto templateCard = [&](const CaptionTemplate& entry, bool custom) {
        CaptionTemplateCard::Actions actions;
        // The handlers copy entry, because they outlive this call and the reference passed in.
        actions.onSelect = [this, entry] { rules_.select(entry); };
        actions.onToggleFavorite = [this, entry] { rules_.toggleFavorite(entry); };
        if (custom) {
            // The button is there even without a removal action; it then does nothing.
            actions.onRemove = [this, entry] {
                if (onRemoveCustom_) {
                    onRemoveCustom_(entry);
                }
            };
            actions.onSettings = [this, entry] { rules_.openParameters(entry); };
            actions.onPublish = [this, entry] { rules_.openPublish(entry); };
        } else if (const auto source = rules_.communitySource(entry)) {
            // An installed template gets an update button only if the rules find its community
            // source, which is copied into the handler. Custom cards get publish instead, so a
            // card here never has both.
            actions.onUpdate = [this, source = *source] { rules_.openUpdate(source); };
        }
        auto* card = new CaptionTemplateCard(entry, rules_.isSelected(entry), rules_.isFavorite(entry),
                                             std::move(actions), folders_);
        if (rules_.isSelected(entry)) {
            selectedCard = card;
        }
        return card;
    };
    // An item is either installed or from the community; installed() gives null for the latter, so
    // community() is dereferenced only then.
    for (const auto& item : rules_.gridItems()) {
        if (const auto* entry = item.installed()) {
            maker_->grid()->addCell(templateCard(*entry, false));
            continue;
        }
        const CommunityTemplate entry = *item.community();
        CommunityTemplateCard::Preview preview;
        if (const auto known = previews_.find(entry.id); known != previews_.end()) {
            preview.known = known->second;
        }
        // Captures the id by value and records the file in the picker, where the next rebuild
        // finds it for the new card and the destructor finds it for removal.
        preview.onPreviewLoaded = [this, id = entry.id](const std::filesystem::path& file) { previews_[id] = file; };
        maker_->grid()->addCell(new CommunityTemplateCard(
            entry, rules_.isInstalled(entry), rules_.installing.get().contains(entry.id),
            [this, entry] { rules_.installCommunityTemplate(entry); }, [this, entry] { rules_.openUpdate(entry); },
            http_, std::move(preview)));
    }
    // The old row was the footer of the section now retired, so the pointer must not survive it.
    loadingRow_ = nullptr;
    if (rules_.community().isLoading.get()) {
        loadingRow_ = new QWidget;
        auto* row = new QHBoxLayout(loadingRow_);
        row->setContentsMargins(0, 8, 0, 8);
        row->addStretch(1);
        auto* busy = new QProgressBar;
        busy->setRange(0, 0);
        busy->setFixedSize(40, 4);
        busy->setTextVisible(false);
        row->addWidget(busy);
        row->addWidget(makeTextLabel(tr("Loading community templates..."), Palette::systemFont(10),
                                     Palette::secondary(), loadingRow_));
        row->addStretch(1);
        maker_->setFooter(loadingRow_);
    }
    // A listing that failed says so where its cards would be, so it never looks like an empty
    // catalogue; the next listing clears it.
    communityErrorRow_ = nullptr;
    const auto& listingError = rules_.community().error.get();
    // Loading takes precedence, so setFooter runs at most once per rebuild. With the community
    // cards switched off, the error stays out of sight.
    if (!loadingRow_ && listingError && rules_.showCommunity.get()) {
        communityErrorRow_ = new QWidget;
        auto* row = new QHBoxLayout(communityErrorRow_);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(4);
        row->addWidget(new SymbolTextLabel(SymbolText{"exclamationmark.triangle.fill",
                                                      10,
                                                      {},
                                                      Palette::systemFont(10, QFont::Medium),
                                                      QVStatusColors::error(),
                                                      0}),
                       0, Qt::AlignTop);
        // Not reset with the row on later rebuilds: communityErrorMessage() tests
        // communityErrorRow_ first, so a stale label is not returned.
        communityErrorMessage_ =
            makeWrappingTextLabel(tr("Community templates could not be loaded: %1").arg(toQString(*listingError)),
                                  Palette::systemFont(10, QFont::Medium), QVStatusColors::error(), communityErrorRow_);
        row->addWidget(communityErrorMessage_, 1);
        maker_->setFooter(communityErrorRow_);
    }
    custom_ = new TemplateSection(tr("Custom"));
    for (const auto& entry : rules_.customTemplates()) {
        custom_->grid()->addCell(templateCard(entry, true));
    }
    // Added whatever the loop above produced, so the import tile is there even when there are no
    // custom templates.
    custom_->grid()->addCell(new MotiDropTarget([this] { pickTemplateFile(); }));
    // Retired sections may still be in the layout until they are deleted; they are hidden and take
    // no room, and the new pair goes ahead of them.
    sections_->insertWidget(0, maker_);
    sections_->insertWidget(1, custom_);
    // At once, not on the next turn of the loop as the layout would.
    maker_->show();
    custom_->show();
    // Renewed on each rebuild, as the previous card is about to be deleted; null when no card in
    // the lists is the selected one.
    scroll_->setScrollTarget(selectedCard);
}

// An empty chooseTemplateFile counts as a cancelled choice.
void CaptionTemplatePicker::pickTemplateFile() {
    if (const auto file = chooseTemplateFile ? chooseTemplateFile() : std::nullopt) {
        rules_.importTemplate(*file);
    }
}

// Qt sends this on each showing, so appeared() can run more than once in the picker's life.
void CaptionTemplatePicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rules_.appeared();
}

// Takes a drag as soon as it carries URLs; which of them are local files is sorted out at the
// drop. Other drags stay unaccepted, so no drop follows.
void CaptionTemplatePicker::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        isDropTargeted_ = true;
        event->acceptProposedAction();
    }
}

void CaptionTemplatePicker::dragLeaveEvent(QDragLeaveEvent* event) {
    isDropTargeted_ = false;
    QWidget::dragLeaveEvent(event);
}

void CaptionTemplatePicker::dropEvent(QDropEvent* event) {
    isDropTargeted_ = false;
    // Accepted whatever the items hold; each title file is imported on a turn of its own.
    event->acceptProposedAction();
    for (const QUrl& url : event->mimeData()->urls()) {
        // Two local files and one web link give two queued imports. The extension is not tested
        // here.
        if (!url.isLocalFile()) {
            continue;
        }
        const std::filesystem::path file = url.toLocalFile().toStdString();
        // The zero timer lets the drop handler return first. With this as context, an import still
        // pending when the picker is destroyed is not run.
        QTimer::singleShot(0, this, [this, file] { rules_.importDroppedFile(file); });
    }
}

}  // namespace vantrel
