/*
 * Builds the tool's main view and keeps it in step with the model: a header, one content view at a
 * time, and two layers above them for processing and modals. Controls mostly write to the model
 * and leave the widgets alone; observers then call showContent(), refreshHeader() or
 * refreshModals() to bring the view in line. Those methods therefore run often and must cope with
 * being called when nothing relevant changed. Processing goes through the shared coordinator,
 * whose progress takes the same route as the modals. Each showing also starts an update check,
 * which ends in fresh links and perhaps a banner.
 */
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeBridge.hpp"
#include "VantrelAI/Panel/AIPromptExample.hpp"
#include "VantrelAI/Panel/AIUpdateCheck.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"
#include "VantrelAI/UI/AIButton.hpp"
#include "VantrelKit/QVKitResources.hpp"
#include "VantrelKit/QVUpdateChecker.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSource.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Model/AppShellRules.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ExternalLinkButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillIconToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillTabBar.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PrimaryButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/UpdateBanner.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "Vantrel_Quen_FCP/Model/AudioProcessingCoordinator.hpp"
#include "Vantrel_Quen_FCP/Views/AudioSetupView.hpp"
#include "Vantrel_Quen_FCP/Views/PallixView.hpp"
#include "Vantrel_Quen_FCP/Views/ProcessingOverlay.hpp"
#include "Vantrel_Quen_FCP/Views/ProductLogo.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/MissingMediaModal.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplatePublishModal.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateUpdateModal.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/PublishedParamsModal.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformStart.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/AITransformPreviewModal.hpp"
#include "Vantrel_Quen_FCP/Views/AudioEditView.hpp"

#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdint>
#include <map>
#include <set>

namespace vantrel {

// Set when the banner is dismissed and outlives any one shell. The constructor does not read it;
// it takes its starting value as a parameter.
bool AppShell::updateDismissedForProcess = false;

namespace {

using Stage = AudioModel::Stage;

// The knowledge sources are registered once per process, however often the view is shown: the
// extension's own documents, and the kit's two documents on the published audio analyses.
void registerKnowledgeOnce() {
    static bool registered = false;
    if (registered) {
        return;
    }
    // Set before the work and kept even when a bundle is not found, so a failed lookup is not
    // tried again. There is no lock: the call belongs on the main thread, where showEvent() makes
    // it.
    registered = true;
    auto& registry = AIKnowledgeRegistry::shared();
    if (const auto bundle = FCPNativePasteboardBuilder::extensionBundle()) {
        registry.registerProvider(std::make_shared<BundleMarkdownKnowledgeProvider>("Dictral", *bundle, "AIKnowledge"));
    }
    if (const auto kit = QVKitBundle()) {
        registry.registerProvider(std::make_shared<BundleMarkdownKnowledgeProvider>(
            "Pallix", *kit, std::nullopt, std::set<std::string>{"audio-pallix", "audio-shader-directive"}));
    }
}

// Keeps "no text" distinct from an empty text: nullopt stays nullopt, and an empty string becomes
// an empty QString.
std::optional<QString> optionalText(const std::optional<std::string>& text) {
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

// The layer over everything while a modal is open: it takes every click so the content beneath
// takes none, and centres its cards. A click beside a card changes nothing: the modals close only
// through their own buttons, so a stray click never throws away what a form holds.
class ModalLayer : public QWidget {
public:
    // The stretches around the inner column centre it both ways. When several modals are open at
    // once, their cards stack in that column, 12 apart.
    explicit ModalLayer(QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->addStretch(1);
        row_ = new QHBoxLayout;
        row_->addStretch(1);
        column_ = new QVBoxLayout;
        column_->setSpacing(12);
        row_->addLayout(column_);
        row_->addStretch(1);
        column->addLayout(row_);
        column->addStretch(1);
    }
    // A refresh names every card that should show; a card already showing under its key stays as it
    // is (with whatever the user typed into it), the others are made, and those not named go.
    void begin() { named_.clear(); }
    // Returns the card when it was made now, else nothing.
    QWidget* show(const std::string& key, const std::function<QWidget*()>& make) {
        // Recorded before the early return; otherwise end() would take down a card that is already
        // showing and should stay.
        named_.insert(key);
        // The second test covers a card that was destroyed from elsewhere: its entry remains but
        // the pointer is null, and the card is made again.
        if (const auto found = cards_.find(key); found != cards_.end() && found->second) {
            return nullptr;
        }
        // Runs just for a card that is not there yet, so costly set-up belongs inside make. The
        // new card has no parent until the layout takes it in.
        auto* card = make();
        cards_[key] = card;
        column_->addWidget(card);
        return card;
    }
    // Completes what begin() started: with "params:A" and "publish:B" showing and just "params:A"
    // named since, the card "publish:B" goes. Without this call, closed modals would stay on
    // screen.
    void end() {
        for (auto entry = cards_.begin(); entry != cards_.end();) {
            if (named_.contains(entry->first)) {
                ++entry;
                continue;
            }
            // Later, not now: a card's own button may be what closed it.
            if (entry->second) {
                // Taken out of the layout and hidden at once, because the actual deletion waits
                // for the event loop and the card would otherwise linger beside its successor.
                column_->removeWidget(entry->second);
                entry->second->hide();
                entry->second->deleteLater();
            }
            // Erasing hands back the next entry, so this branch must not advance the iterator
            // itself.
            entry = cards_.erase(entry);
        }
    }
    QWidget* card(const std::string& key) const {
        const auto found = cards_.find(key);
        return found == cards_.end() ? nullptr : found->second.data();
    }

protected:
    // Accepting the event stops Qt from passing the click on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    QHBoxLayout* row_;
    QVBoxLayout* column_;
    // The pointers turn null by themselves when a card is deleted, so the map never holds a
    // dangling one.
    std::map<std::string, QPointer<QWidget>> cards_;
    std::set<std::string> named_;
};

}  // namespace

// The order matters: widgets first, then observers, then the first refreshes, since the observers'
// handlers use nearly all of these widgets. The shell's own manager and coordinator are handed on
// to the content views it makes.
AppShell::AppShell(std::shared_ptr<AudioModel> model, bool updateDismissed, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      manager_(AudioModelManager::create()),
      coordinator_(AudioProcessingCoordinator::create()),
      pendingRepublishClips_(PallixSource::pendingRepublishClips),
      updateDismissed_(updateDismissed) {
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::windowBackground());
    setPalette(background);

    // Everything that blurs behind a modal lives in this widget. The modal layer and the
    // processing overlay are its siblings, so they stay sharp.
    body_ = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body_);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(20, 0, 20, 20);
    bodyLayout_->setSpacing(6);

    // The header.
    header_ = new QWidget;
    auto* header = new QHBoxLayout(header_);
    header->setSpacing(8);
    header->setContentsMargins(0, 10, 0, 0);
    // A slot of its own keeps the AI button first in the row, although refreshAIButton() replaces
    // the button over time.
    aiButtonSlot_ = new QHBoxLayout;
    aiButtonSlot_->setContentsMargins(0, 0, 0, 0);
    header->addLayout(aiButtonSlot_);
    tabs_ = new PillTabBar(model_->selectedTab.get());
    // Writes the model and nothing else; the observer on selectedTab then swaps the content.
    connect(tabs_, &PillTabBar::selectedChanged, this, [this](AppTab tab) { model_->selectedTab = tab; });
    header->addWidget(tabs_);
    // Both link buttons start without an address. refreshLinks() replaces them at the end of this
    // constructor and again after each update check.
    whatsNew_ = new WhatsNewButton(std::nullopt);
    header->addWidget(whatsNew_);
    feedback_ = new FeedbackButton(std::nullopt);
    header->addWidget(feedback_);
    header->addStretch(1);
    stagePills_ = PillIconToggle::make<Stage>(
        {{tr("Setup"), "sparkles.rectangle.stack.fill", Stage::setup}, {tr("Edit"), "bubble.and.pencil", Stage::edit}},
        model_->stage.get(), [this](const Stage& stage) { model_->stage = stage; },
        AppShellRules::disabledStages(*model_));
    // On the analysis tab the pills are hidden but keep their place, so the header does not shift.
    QSizePolicy keepPlace = stagePills_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    stagePills_->setSizePolicy(keepPlace);
    header->addWidget(stagePills_);
    bodyLayout_->addWidget(header_);
    // The faint mark over the header's centre; it takes no clicks and may reach past the row.
    logo_ = new ProductLogoView(36, 0.15, body_);
    logo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    header_->installEventFilter(this);

    contentArea_ = new QStackedWidget;
    bodyLayout_->addWidget(contentArea_, 1);

    // The layer and the overlay are in no layout either, as they must cover the body.
    // resizeEvent() and refreshModals() give them their size.
    modalLayer_ = new ModalLayer(this);
    modalLayer_->hide();
    processingOverlay_ = new ProcessingOverlay(this);
    processingOverlay_->onCancel = [this] { coordinator_->cancel(); };
    processingOverlay_->hide();

    // A change of tab or stage rebuilds the content view from scratch, so state that must survive
    // the switch belongs in the model.
    const auto onContent = [this](const auto&) {
        showContent();
        refreshHeader();
    };
    observeValue(this, model_->selectedTab, onContent);
    observeValue(this, model_->stage, onContent);
    observeValue(this, model_->audioClips, [this](const auto&) { refreshHeader(); });
    // The edit selection matters to the header only through the AI button's count, so the rest of
    // the header is left alone.
    observeValue(this, model_->editSelectedClips, [this](const auto&) { refreshAIButton(); });
    const auto onModal = [this](const auto&) { refreshModals(); };
    observeValue(this, model_->paramsModalTemplate, onModal);
    observeValue(this, model_->publishModalTemplate, onModal);
    observeValue(this, model_->missingMediaModal, onModal);
    observeValue(this, model_->updateModalTemplate, onModal);
    observeValue(this, model_->aiTransformBatch, onModal);
    observeValue(this, model_->isDraggingToFCP, onModal);
    // Progress shares the modal refresh because that is also where the overlay is updated and the
    // stacking order is set.
    observeValue(this, coordinator_->isProcessing, onModal);
    observeValue(this, coordinator_->statusLabel, onModal);
    observeValue(this, coordinator_->progress, onModal);
    observeValue(this, coordinator_->estimatedTimeRemaining, onModal);
    showContent();
    refreshHeader();
    refreshLinks();
    refreshModals();
}

AppShell::~AppShell() = default;

// The pointer is good until the next change of tab or stage, when showContent() schedules this
// view for deletion.
QWidget* AppShell::content() const { return contentArea_->currentWidget(); }

// Null while another kind of view is showing, so callers must check; the same goes for editView().
AudioSetupView* AppShell::setupView() const { return dynamic_cast<AudioSetupView*>(content()); }

AudioEditView* AppShell::editView() const { return dynamic_cast<AudioEditView*>(content()); }

void AppShell::showAvailableUpdate(const QString& version, const QString& currentVersion) {
    // The versions are stored even when no banner is shown, after a dismissal for instance. A
    // banner already up keeps the text it was made with.
    availableVersion_ = version;
    currentVersion_ = currentVersion;
    if (banner_ != nullptr || updateDismissed_) {
        return;
    }
    banner_ = new UpdateBanner(version, currentVersion, optionalText(QVUpdateChecker::shared().notesURL()));
    connect(banner_, &UpdateBanner::dismissRequested, this, [this] {
        // Noted in two places: the member silences this shell, and the static flag carries the
        // choice to code that makes another shell.
        updateDismissed_ = true;
        updateDismissedForProcess = true;
        // Deleted later because this runs inside the banner's own signal.
        banner_->deleteLater();
        banner_ = nullptr;
    });
    // Index 0 puts the banner above the header, and the layout pushes everything else down.
    bodyLayout_->insertWidget(0, banner_);
}

// The rules decide whether a run starts and with which scope; the coordinator is reached only
// through the callback, with the flag the rules pass to it.
void AppShell::startProcessing(bool replaceAll) {
    AppShellRules::startProcessing(*model_, coordinator_->isProcessing, replaceAll,
                                   [this](bool all) { coordinator_->process(model_, manager_, all); });
}

// Runs at every showing, not just the first, so the update check repeats while the knowledge
// registration guards itself.
void AppShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FontFavorites::preloadFontFamilies();
    registerKnowledgeOnce();
    auto& checker = QVUpdateChecker::shared();
    AIUpdateCheck::install(AIUpdateState::shared(), checker.aiUpdateCheck());
    // The answer arrives on a background thread, and the view may be gone by then.
    checker.checkWithCompletion([shell = QPointer<AppShell>(this), &checker](bool available) {
        // The guarded pointer is tested inside the main queue block, not before it: the shell is
        // destroyed on the main thread, so the answer to the test cannot change while the block
        // runs.
        DispatchQueue::main().async([shell, &checker, available] {
            if (!shell) {
                return;
            }
            // Links are refreshed whether or not there is a newer version, as a check may bring
            // new addresses alone.
            shell->refreshLinks();
            const auto version = checker.availableVersion();
            if (available && version) {
                shell->showAvailableUpdate(QString::fromStdString(*version),
                                           QString::fromStdString(checker.currentVersion()));
            }
        });
    });
}

// Centres the logo on the header each time the layout moves or resizes it. The event is not
// consumed, so the header still handles it.
bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        const QSize size = logo_->sizeHint();
        const QRect header = header_->geometry();
        // Header and logo share the body as parent, so their coordinates match. With a header at x
        // 20 and 600 wide and a logo 100 wide, x is 20 + 500 / 2 = 270. A logo taller than the
        // header gets a y above the row, evenly on both sides.
        logo_->setGeometry(QRect(QPoint(header.x() + (header.width() - size.width()) / 2,
                                        header.y() + (header.height() - size.height()) / 2),
                                 size));
        // Siblings stack in order of creation and raising; this keeps the mark above the header,
        // and its mouse attribute lets clicks through.
        logo_->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void AppShell::refreshLinks() {
    // The kit's addresses may change with each check; a button is made for the address it opens.
    const auto& checker = QVUpdateChecker::shared();
    auto* header = static_cast<QHBoxLayout*>(header_->layout());
    const auto replace = [header](ExternalLinkButton*& button, ExternalLinkButton* made) {
        // replaceWidget() returns the old layout item, which the caller must delete. The old
        // button itself is not deleted by it and stays a child of the header, hence the hiding and
        // later deletion.
        delete header->replaceWidget(button, made);
        button->hide();
        button->deleteLater();
        // The parameter is a reference to the member, so whatsNew_ or feedback_ points at the new
        // button from here on.
        button = made;
    };
    replace(whatsNew_, new WhatsNewButton(optionalText(checker.notesURL())));
    replace(feedback_, new FeedbackButton(optionalText(checker.feedbackURL())));
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    modalLayer_->setGeometry(rect());
    processingOverlay_->setGeometry(rect());
}

void AppShell::showContent() {
    // The Setup tab starts over each time it is shown (a fresh drop state); the project stays in
    // the model.
    if (auto* old = contentArea_->currentWidget()) {
        contentArea_->removeWidget(old);
        // Removing a page does not delete it. Deletion waits for the event loop because the change
        // may have come from a control inside the old view.
        old->deleteLater();
    }
    QWidget* shown = nullptr;
    // The tab wins over the stage: on the analysis tab the stage is ignored but kept in the model,
    // so leaving the tab returns to it.
    if (model_->selectedTab.get() == AppTab::pallix) {
        shown = new PallixView(model_, pendingRepublishClips_);
    } else if (model_->stage.get() == Stage::edit) {
        shown = new AudioEditView(model_, coordinator_->isProcessing);
    } else {
        shown = new AudioSetupView(model_, manager_, coordinator_->isProcessing, coordinator_->failure,
                                   [this](bool replaceAll) { startProcessing(replaceAll); }, pendingRepublishClips_);
    }
    contentArea_->addWidget(shown);
    contentArea_->setCurrentWidget(shown);
}

void AppShell::refreshAIButton() {
    // The button carries the selection count it opens its panel with; a new count, a new button.
    const auto count = static_cast<int>(AppShellRules::aiSelectedCount(*model_));
    // Compares the count, not the selection: swapping one selected clip for another leaves 1 equal
    // to 1, and the button stays as it is.
    if (aiButton_ != nullptr && count == aiButtonCount_) {
        return;
    }
    if (aiButton_ != nullptr) {
        // Hidden first, so the old and the new button never show side by side until the deletion
        // happens.
        aiButton_->hide();
        aiButton_->deleteLater();
    }
    aiButtonCount_ = count;
    // The process's prompt runner hands the instruction on later, when this view may be gone: it
    // holds the tool model, not the view.
    AIPanelInputs inputs{count, AppShellRules::kProductContext, AIPromptExample::dictralDefaults(), std::nullopt,
                         false, [weakModel = std::weak_ptr<AudioModel>(model_)](const std::string& instruction) {
                             // If the model is gone when the instruction arrives, the lock fails
                             // and the instruction is dropped.
                             if (const auto model = weakModel.lock()) {
                                 AITransformStart::startAITransform(*model, instruction, TranscriptionStore::shared(),
                                                                    AITransformBatch::standardTransform());
                             }
                         }};
    aiButton_ = new AIButton(std::move(inputs));
    aiButtonSlot_->addWidget(aiButton_);
}

// Pushes the model's state into the header controls, so they are also right when something other
// than a click changed the tab or stage.
void AppShell::refreshHeader() {
    refreshAIButton();
    tabs_->setSelected(model_->selectedTab.get());
    stagePills_->setSelection(model_->stage.get());
    stagePills_->setDisabledValues(AppShellRules::disabledStages(*model_));
    stagePills_->setVisible(model_->selectedTab.get() != AppTab::pallix);
}

// Takes effect for form cards made afterwards; refreshModals() asks for the environment when it
// makes one.
void AppShell::setTemplateFormEnvironment(TemplateFormEnvironment environment) {
    templateForms_ = std::move(environment);
}

// Builds the standard environment on first need, so one set beforehand means the standard one is
// not created. The reference points into the member, and the next set call changes what it refers
// to.
const TemplateFormEnvironment& AppShell::templateFormEnvironment() {
    if (!templateForms_) {
        templateForms_ = TemplateFormEnvironment::standard();
    }
    return *templateForms_;
}

// Brings blur, cards, overlay and stacking order in line with the model. It runs at every progress
// step as well as when a modal opens or closes, so it must leave standing cards and an existing
// blur untouched.
void AppShell::refreshModals() {
    // The blur is set only while it shows: effects nest badly with the ones inside the content.
    const bool blurred = AppShellRules::isBlurred(*model_);
    // Tested against the current effect so that repeated calls do not rebuild it. The body owns
    // its effect, and setting null below deletes it.
    if (blurred && body_->graphicsEffect() == nullptr) {
        auto* blur = new QGraphicsBlurEffect(body_);
        blur->setBlurRadius(3);
        body_->setGraphicsEffect(blur);
    } else if (!blurred && body_->graphicsEffect() != nullptr) {
        body_->setGraphicsEffect(nullptr);
    }

    auto* layer = static_cast<ModalLayer*>(modalLayer_);
    // From here to end(), each modal that should be open must be named, or its card is taken down.
    layer->begin();
    // The card made by this refresh, which takes the keyboard once it shows.
    QWidget* made = nullptr;
    // Remembers the newest card for the focus at the bottom. If one refresh makes several, the
    // last one named gets the keyboard.
    const auto show = [&](const std::string& key, const std::function<QWidget*()>& make) {
        if (auto* card = layer->show(key, make)) {
            made = card;
        }
    };
    if (const auto& shown = model_->paramsModalTemplate.get()) {
        // A copy, because the save callback uses it long after this call. The ID is part of the
        // key, so opening another template replaces the form, while the same one keeps what was
        // typed.
        const std::string templateID = shown->id;
        // Closing just clears the model's value; the observer then runs this method again, and
        // end() removes the card. The other close callbacks below work the same way.
        const auto close = [this] { model_->paramsModalTemplate = std::nullopt; };
        show("params:" + templateID, [&] {
            auto& store = TemplatePublishedParamsStore::shared();
            const auto settings = store.settingsFor(templateID);
            // Read once when the form opens and captured, so saving uses the same answer the form
            // was built with.
            const bool hasPerWord = model_->paramsModalHasPerWord.get();
            return new PublishedParamsModal(
                QString::fromStdString(shown->name), model_->paramsModalParams.get(), hasPerWord,
                store.paramKinds(templateID), settings && settings->perWordStartsAtZero,
                [templateID, hasPerWord, close](const std::vector<PublishedParameter>& params,
                                                      bool perWordStartsAtZero) {
                    auto& saving = TemplatePublishedParamsStore::shared();
                    // Both writes come before close(), since closing leads to the removal of the
                    // form that is calling.
                    saving.updateSettings(templateID, params, hasPerWord);
                    saving.setPerWordStartsAtZero(perWordStartsAtZero, templateID);
                    close();
                },
                close);
        });
    }
    if (const auto& shown = model_->publishModalTemplate.get()) {
        const auto close = [this] { model_->publishModalTemplate = std::nullopt; };
        show("publish:" + shown->id, [&] {
            const auto& forms = templateFormEnvironment();
            // An environment may have no parameter store; the form then starts with no published
            // parameters and the per-word option off.
            const auto settings = forms.parameterStore ? forms.parameterStore->settingsFor(shown->id) : std::nullopt;
            return new TemplatePublishModal(*shown, settings ? settings->allParams : std::vector<PublishedParameter>{},
                                            shown->supportsPerWordAnimation, shown->motiURL(forms.folders),
                                            settings && settings->perWordStartsAtZero, close, forms);
        });
    }
    // The resolve callback below keeps its own copy of the info, as the model's value may be
    // cleared while the card still exists.
    if (const auto& info = model_->missingMediaModal.get()) {
        show("missing:" + info->id, [&] {
            return new MissingMediaModal(
                *info,
                [this, info = *info] {
                    // A returned value is the failure text, which goes to the log. The card is not
                    // closed here; it goes when the model's value is cleared.
                    if (const auto failure = model_->resolveMissingMedia(info)) {
                        Logger("com.vantrel", "templates").error("import without media: " + *failure);
                    }
                },
                [this] { model_->missingMediaModal = std::nullopt; });
        });
    }
    if (const auto& batch = model_->aiTransformBatch.get()) {
        const auto dismiss = [this] { AITransformStart::dismissAITransform(*model_); };
        // The batch's address serves as its key, so a new batch gets a new card. The modal shares
        // ownership of its batch, so the address cannot be reused while that card exists.
        show("transform:" + std::to_string(reinterpret_cast<std::uintptr_t>(batch.get())), [&] {
            return new AITransformPreviewModal(
                batch, [this] { AITransformStart::applyAITransform(*model_, TranscriptionStore::shared()); }, dismiss);
        });
    }
    if (const auto& update = model_->updateModalTemplate.get()) {
        const auto close = [this] { model_->updateModalTemplate = std::nullopt; };
        // Keyed by the second template of the pair, while the stored settings below are looked up
        // under the first one's ID.
        show("update:" + update->second.id, [&] {
            const auto& forms = templateFormEnvironment();
            const auto settings =
                forms.parameterStore ? forms.parameterStore->settingsFor(update->first.id) : std::nullopt;
            return new TemplateUpdateModal(update->first, update->second,
                                           settings ? settings->allParams : std::vector<PublishedParameter>{},
                                           update->first.supportsPerWordAnimation, close, forms);
        });
    }
    // Cards whose modal has closed since the last refresh go here.
    layer->end();

    // The processing overlay lies under the modals: it takes the clicks itself while a run goes on,
    // and a modal opened meanwhile shows above it.
    const bool processing = coordinator_->isProcessing.get();
    // Filled in before the overlay becomes visible, so a new run does not flash the values of the
    // last one.
    processingOverlay_->setValues(coordinator_->statusLabel.get(), coordinator_->progress.get(),
                                  coordinator_->estimatedTimeRemaining.get());
    processingOverlay_->setVisible(processing);
    if (processing) {
        processingOverlay_->setGeometry(rect());
        // Raised before the modal layer: the later raise wins, which gives body, overlay, modals
        // from bottom to top.
        processingOverlay_->raise();
    }
    const bool modalOpen = AppShellRules::hasOpenModal(*model_);
    // The layer follows the model's own answer, not the number of cards, and must be hidden when
    // nothing is open because it swallows every click.
    modalLayer_->setVisible(modalOpen);
    if (modalOpen) {
        modalLayer_->setGeometry(rect());
        modalLayer_->raise();
    }
    // A modal that comes takes the keyboard, so its keys (Escape, Return) work without a click.
    if (made != nullptr) {
        made->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace vantrel
