/*
 * Builds the setup page and connects its drop area, model and language pickers, process buttons
 * and SRT import to the shared AudioModel and AudioModelManager. A dropped document goes to
 * state_, which applies it to the model, and selections made in the toolbar or timeline are
 * written to the model as well. The published values then call refresh(), which passes the current
 * state down to the title, toolbar, area, counter and buttons. Waveform loading takes a shorter
 * path that updates the process buttons alone. Transcription itself is left to the onProcess
 * callback, whose failures come back through processingFailure and share one notice line with
 * refused SRT files.
 */
#include "Vantrel_Quen_FCP/Views/AudioSetupView.hpp"

#include "Platform/UI/ElidedLabel.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioPlayer.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PrimaryButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TimelineFooterMessages.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "Vantrel_Quen_FCP/Model/SRTImport.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/ClipCountDisplay.hpp"
#include "Vantrel_Quen_FCP/Views/ClipSelectionToolbar.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDropZoneView.hpp"
#include "Vantrel_Quen_FCP/Views/QtExportDestination.hpp"
#include "Vantrel_Quen_FCP/Views/AudioLanguagePickerView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioModelPickerView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioTermsView.hpp"
#include "Vantrel_Quen_FCP/Views/ProcessSelectedButton.hpp"
#include "Vantrel_Quen_FCP/Views/ProjectTimelineBox.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisView.hpp"

#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr double kTitle2FontSize = 17;

// The timeline's length: the project's sequence duration, else the last clip's end, else 0.
double timelineDuration(const AudioModel& model) {
    // The project's duration is used even when a clip ends after it.
    if (const auto& format = model.projectFormat.get()) {
        return format->sequenceDuration;
    }
    double end = 0;
    // Takes the largest end without relying on the order of the clips: ends of 4, 12.5 and 9 give
    // 12.5.
    for (const auto& clip : model.audioClips.get()) {
        end = std::max(end, clip.end);
    }
    return end;
}

}  // namespace

// The drop area: the empty state for the last drop while there are no clips, else the clips;
// a rounded border (dashed without clips) in the colour of the drop state; blurred under a drag.
AudioSetupView::AudioSetupView(std::shared_ptr<AudioModel> model, std::shared_ptr<AudioModelManager> manager,
                               Observable<bool>& isProcessing,
                               Observable<std::optional<std::string>>& processingFailure,
                               std::function<void(bool)> onProcess,
                               ProjectImport::PendingRepublishClips pendingRepublishClips, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), manager_(std::move(manager)), isProcessing_(isProcessing) {
    // The default file chooser. importSRT() passes on whatever this field holds when it runs.
    chooseSRTFile = [this] { return QtExportDestination(this).chooseSRTFile(); };
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // 1. The project's name and the clip selection toolbar.
    auto* header = new QHBoxLayout;
    // The project's name is the user's text: plain, on one line, cut to the room it has.
    title_ = new ElidedLabel;
    title_->setFont(Palette::systemFont(kTitle2FontSize, QFont::DemiBold));
    header->addWidget(title_);
    header->addStretch(1);
    toolbar_ = new ClipSelectionToolbar(false, false);
    // The toolbar delivers the complete selection, which replaces the old set.
    toolbar_->onSelect = [this](const std::set<std::int64_t>& chosen) { model_->selectedClips = chosen; };
    header->addWidget(toolbar_);
    stack->addLayout(header);

    // 2. The drop and timeline area, its footer messages and counter 6 points below.
    auto* areaColumn = new QVBoxLayout;
    areaColumn->setSpacing(6);
    area_ = new ProjectTimelineBox;
    area_->onSetClipSelected = [this](std::int64_t index, bool selected) {
        // Works on a copy and assigns the whole set back, so that the change is published to the
        // observers. With {1, 3} chosen, selecting 2 gives {1, 2, 3}; selecting 3 again or
        // clearing an index that is not chosen leaves the set as it was.
        auto chosen = model_->selectedClips.get();
        if (selected) {
            chosen.insert(index);
        } else {
            chosen.erase(index);
        }
        model_->selectedClips = chosen;
    };
    area_->onLoadingChanged = [this](const std::set<std::int64_t>& loading) { model_->loadingWaveformIndices = loading; };
    // The same object as area_, not a second widget.
    dropZone_ = area_;
    // pendingRepublishClips is copied into the handler, because the constructor's parameter is
    // gone by the time a document is dropped.
    area_->onDocument = [this, pendingRepublishClips](const XMLDocument& document) {
        state_.drop(*model_, document, pendingRepublishClips);
    };
    area_->onDenied = [this] { state_.deny(*model_); };
    // Goes through the same deny() as a denied drop, but names its own drop state, on which
    // refresh() bases the empty state and the border.
    area_->onUnreadable = [this] { state_.deny(*model_, AudioSetupState::DropState::unreadable); };
    area_->onTargeted = [this](bool targeted) { state_.setTargeted(targeted); };
    areaColumn->addWidget(area_, 1);
    auto* footer = new TimelineFooterMessages;
    areaColumn->addWidget(footer);
    counter_ = new ClipCountDisplay(tr("No Clips Found"), tr("Clips Selected"));
    areaColumn->addWidget(counter_);
    stack->addLayout(areaColumn, 1);

    // 3. The speech model, language and custom terms panels.
    auto* settings = new QHBoxLayout;
    settings->setSpacing(8);
    modelPicker_ = new AudioModelPickerView(manager_);
    languagePicker_ = new AudioLanguagePickerView(manager_);
    terms_ = new AudioTermsView(manager_);
    settings->addWidget(modelPicker_, 1);
    settings->addWidget(languagePicker_, 1);
    settings->addWidget(terms_, 1);
    // This row and the drop area above have the same stretch factor, so they share the spare
    // height, while the header, the buttons and the notice get none of it.
    stack->addLayout(settings, 1);

    // 4. Process, Process Selected and Import SRT.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    process_ = new PrimaryButton(tr("Process"), "sparkles.rectangle.stack.fill", 13);
    // The flag tells the caller which button was pressed: true for Process, false for Process
    // Selected.
    connect(process_, &QAbstractButton::clicked, this, [onProcess] { onProcess(true); });
    actions->addWidget(process_, 1);
    processSelected_ = new ProcessSelectedButton;
    connect(processSelected_->button(), &QAbstractButton::clicked, this, [onProcess] { onProcess(false); });
    actions->addWidget(processSelected_, 1);
    importSRT_ = new SymbolTextButton(SymbolText{"square.and.arrow.down", 11, tr("Import SRT"),
                                                 Palette::systemFont(11), QVStatusColors::warning(), 4},
                                      QMargins(8, 4, 8, 4));
    connect(importSRT_, &QAbstractButton::clicked, this, [this] { importSRT(); });
    actions->addWidget(importSRT_);
    stack->addLayout(actions);
    // Why the last SRT file was not imported or the last run failed. Its line is kept while it is
    // hidden, so the stretching panels above, and the buttons with them, stay where they are.
    notice_ = makeWrappingTextLabel({}, Palette::systemFont(11), QVStatusColors::warning(), this);
    // One text line is a minimum, not a fixed height, so a longer notice can still wrap onto
    // further lines.
    notice_->setMinimumHeight(notice_->fontMetrics().height());
    auto policy = notice_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    notice_->setSizePolicy(policy);
    notice_->setVisible(false);
    stack->addWidget(notice_);
    observeValue(this, processingFailure, [this](const std::optional<std::string>& failure) { showNotice(failure); });
    // Shows a failure that was already published when the view was built.
    showNotice(processingFailure.get());

    // One handler serves values of different types because it ignores the value and lets refresh()
    // read the current state.
    const auto refreshLater = [this](const auto&) { refresh(); };
    observeValue(this, model_->audioClips, refreshLater);
    observeValue(this, model_->selectedClips, refreshLater);
    // Waveforms finish by the thousand in a big project: only the process buttons depend on them.
    observeValue(this, model_->loadingWaveformIndices, [this](const auto&) { refreshProcessButtons(); });
    observeValue(this, model_->dropItems, refreshLater);
    observeValue(this, manager_->selectedModel, refreshLater);
    observeValue(this, manager_->downloadingModel, refreshLater);
    observeValue(this, isProcessing_, refreshLater);
    observeValue(this, state_.dropState, refreshLater);
    observeValue(this, state_.isTargeted, refreshLater);
    observeValue(this, state_.timelineLoadID, refreshLater);
    observeValue(this, model_->projectFormat, refreshLater);
    // The footer is not kept in a field, so refresh() cannot reach it. It gets its own observer
    // for the clips, and the call below gives it the current ones.
    observeValue(this, model_->audioClips, [footer](const auto& clips) { footer->setClips(clips); });
    footer->setClips(model_->audioClips.get());
    refresh();
}

// Reads all its state again instead of taking the one change that caused the call, so it gives the
// same result whichever observed value triggered it.
void AudioSetupView::refresh() {
    const auto& clips = model_->audioClips.get();
    const auto& items = model_->dropItems.get();
    title_->setVisible(!items.empty());
    // front() is undefined on an empty list, so the test must come before it. With several drop
    // items, the first one names the project.
    title_->setFullText(items.empty() ? QString() : QString::fromStdString(items.front().name));
    // After a refused drop the title keeps its place but shows nothing (opacity 0).
    setTextColour(title_, AudioSetupState::isRefusal(state_.dropState.get()) ? QColor(Qt::transparent)
                                                                              : Palette::primary());
    toolbar_->setClips(clips);
    TimelineAxisView::Inputs inputs;
    inputs.duration = timelineDuration(*model_);
    inputs.clips = clips;
    inputs.selectedClips = model_->selectedClips.get();
    inputs.showWaveforms = true;
    inputs.audioPlayer = audioPlayer_;
    // deepNestingLeftOut has no observer in this view: a new value reaches the screen with the
    // next refresh() that something else causes, so it has to be set before an observed value
    // changes.
    area_->display(inputs, AudioSetupState::emptyState(state_.dropState.get(), model_->deepNestingLeftOut.get()),
                   state_.isTargeted.get(), state_.timelineLoadID.get(),
                   ProjectTimelineBox::toneColor(
                       AudioSetupState::borderTone(state_.isTargeted.get(), state_.dropState.get(), !clips.empty())));
    // Chosen clips first, then all clips.
    counter_->setCounts(model_->selectedClips.get().size(), clips.size());
    refreshProcessButtons();
    importSRT_->setEnabled(!clips.empty());
    // The field has a more general type without setContentOpacity(). The cast depends on the
    // constructor creating a SymbolTextButton here, so the two must change together.
    static_cast<SymbolTextButton*>(importSRT_)->setContentOpacity(clips.empty() ? 0.4 : 1.0);
}

// Both buttons follow one rule computed from five values: the running flag, the selection, the
// loading waveforms, the chosen model and the running download. Each of the five has an observer
// in the constructor that leads here, directly or through refresh(); a value added to the rule
// needs one too, or the buttons would lag behind it.
void AudioSetupView::refreshProcessButtons() {
    const bool disabled =
        AudioSetupState::processDisabled(isProcessing_.get(), model_->selectedClips.get(),
                                         model_->loadingWaveformIndices.get(), manager_->selectedModel.get(),
                                         manager_->downloadingModel.get());
    process_->setEnabled(!disabled);
    processSelected_->button()->setEnabled(!disabled);
}

// An empty optional clears and hides the line. Processing failures and SRT refusals both come
// through here, so the newer message replaces the older, whichever it was about.
void AudioSetupView::showNotice(const std::optional<std::string>& text) {
    notice_->setText(text ? toQString(*text) : QString());
    notice_->setVisible(text.has_value());
}

TimelineAxisView* AudioSetupView::timeline() const { return area_->timeline(); }

QAbstractButton* AudioSetupView::processSelectedButton() const { return processSelected_->button(); }

void AudioSetupView::importSRT() {
    // The file is read off the main thread; the view may be gone when it has been.
    SRTImport::pickSRTFile(chooseSRTFile, [view = QPointer<AudioSetupView>(this)](SRTImport::SRTFileRead read) {
        if (!view) {
            return;
        }
        // Called for accepted files too: without a refusal it removes the message left by an
        // earlier attempt.
        view->showNotice(read.refusal);
        // Without cues the import ends here, and the model keeps its stage.
        if (!read.cues) {
            return;
        }
        // The cues are imported before the stage changes, so whatever reacts to the edit stage
        // runs after the import call has returned.
        SRTImport::importProjectSRT(*view->model_, TranscriptionStore::shared(), *read.cues);
        view->model_->stage = AudioModel::Stage::edit;
    });
}

}  // namespace vantrel
