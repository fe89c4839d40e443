/*
 * Lets the user drop a project, pick clips, have them analysed and publish the result, and lists
 * what was published. User actions write to the model, the drop state or the tab; observers on
 * those values then call refresh, refreshPublish or rebuildSources, which push the current state
 * into the widgets. Nothing is patched in place: the publish button, the warning and the source
 * rows are made anew. The pick lives in the model, so the toolbar and the timeline box change the
 * same set. The constructor builds all widgets before it registers the observers, because the
 * callbacks use them.
 */
#include "Vantrel_Quen_FCP/Views/PallixView.hpp"

#include "Platform/UI/LayoutItems.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioPlayer.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PrimaryButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TimelineFooterMessages.hpp"
#include "Vantrel_Quen_FCP/Views/ClipCountDisplay.hpp"
#include "Vantrel_Quen_FCP/Views/ClipSelectionToolbar.hpp"
#include "Vantrel_Quen_FCP/Views/ProjectTimelineBox.hpp"
#include "Vantrel_Quen_FCP/Views/SetupPanelHeader.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr double kTitle2FontSize = 17;

// One published source: its name (or the rename field), Rename and Delete while hovered, when it
// was published, and its clip count and project.
class SourceRow : public QWidget {
public:
    // The row keeps its own copy of the source but only a reference to the tab, which must
    // therefore live as long as the row can be clicked. The name shown comes from that copy, so a
    // changed name appears when the list is rebuilt, not through this row.
    SourceRow(const PallixSource& source, PallixTab& tab, QWidget* parent) : QWidget(parent), source_(source), tab_(tab) {
        setObjectName(QString::fromStdString(source.id));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(4);
        name_ = makeTextLabel(toQString(source.name), Palette::systemFont(12, QFont::DemiBold), Palette::secondary(), this);
        row->addWidget(name_);
        field_ = new QLineEdit(this);
        field_->setFont(Palette::systemFont(12, QFont::DemiBold));
        field_->setMaximumWidth(160);
        field_->hide();
        // The row sees the field's key presses first, which is how Escape is caught in
        // eventFilter.
        field_->installEventFilter(this);
        connect(field_, &QLineEdit::returnPressed, this, [this] {
            // The draft is read and the row put back to its normal look before the tab hears of
            // the rename, as a change to the sources leads to a rebuild of the rows.
            const std::string draft = field_->text().toStdString();
            field_->hide();
            name_->show();
            tab_.rename(source_.id, draft);
        });
        row->addWidget(field_);
        row->addStretch(1);
        rename_ = new SymbolTextButton({{}, 0, tr("Rename"), Palette::systemFont(11), Palette::accent(), 0}, {}, this);
        remove_ = new SymbolTextButton({{}, 0, tr("Delete"), Palette::systemFont(11), QVStatusColors::warning(), 0},
                                       QMargins(8, 0, 6, 0), this);
        connect(rename_, &QAbstractButton::clicked, this, [this] { startRenaming(); });
        connect(remove_, &QAbstractButton::clicked, this, [this] { tab_.deleteSource(source_.id); });
        rename_->hide();
        remove_->hide();
        row->addWidget(rename_);
        row->addWidget(remove_);
        row->addWidget(makeTextLabel(toQString(PallixTab::relativeTimeText(source.publishedAt, PallixTab::referenceDateNow())),
                                     Palette::systemFont(11), Palette::tertiary(), this));
        row->addWidget(new InfoBadge(toQString(PallixTab::clipCountText(source.clipCount)), QStringLiteral("waveform"),
                                     Palette::secondary(), InfoBadge::Digits::proportional, this));
        // The project name is optional; without one the row simply ends after the clip count.
        if (source.projectName) {
            row->addWidget(new InfoBadge(toQString(*source.projectName), QStringLiteral("film"), Palette::secondary(),
                                         InfoBadge::Digits::proportional, this));
        }
    }

    QAbstractButton* renameButton() const { return rename_; }
    QAbstractButton* deleteButton() const { return remove_; }
    QLineEdit* field() const { return field_; }

    void startRenaming() {
        // Filled from the source each time, so a draft given up with Escape doesn't come back at
        // the next rename.
        field_->setText(toQString(source_.name));
        name_->hide();
        rename_->hide();
        remove_->hide();
        field_->show();
        // Focus is given after show, so that typing goes straight into the field and Escape
        // reaches the filter.
        field_->setFocus();
    }
    void setHovering(bool hovering) {
        hovering_ = hovering;
        // While the name is being edited, moving the pointer out and in again must not bring
        // Rename and Delete back beside the field.
        const bool buttons = hovering && !field_->isVisible();
        rename_->setVisible(buttons);
        remove_->setVisible(buttons);
        update();
    }

protected:
    void enterEvent(QEnterEvent*) override { setHovering(true); }
    void leaveEvent(QEvent*) override { setHovering(false); }
    void paintEvent(QPaintEvent*) override {
        // The rounded accent tint is drawn only under the pointer; otherwise the panel behind
        // shows through.
        if (!hovering_) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, Palette::withOpacity(Palette::accent(), 0.12));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape leaves without calling the tab, so the source keeps its name. Returning true
            // ends the key press here, before the field or a parent can act on it.
            field_->hide();
            name_->show();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    PallixSource source_;
    PallixTab& tab_;
    QLabel* name_;
    QLineEdit* field_;
    SymbolTextButton* rename_;
    SymbolTextButton* remove_;
    bool hovering_ = false;
};

}  // namespace

PallixView::PallixView(std::shared_ptr<AudioModel> model, ProjectImport::PendingRepublishClips pendingRepublishClips,
                       std::shared_ptr<PallixTab> tab, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), tab_(std::move(tab)), player_(AudioPlayer::create()) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    title_ = makeTextLabel({}, Palette::systemFont(kTitle2FontSize, QFont::DemiBold), Palette::primary(), this);
    header->addWidget(title_);
    header->addStretch(1);
    toolbar_ = new ClipSelectionToolbar(false, true);
    // The toolbar hands over a whole set that replaces the pick, while the timeline box below
    // changes one clip at a time.
    toolbar_->onSelect = [this](const std::set<std::int64_t>& chosen) { model_->pallixSelectedClips = chosen; };
    header->addWidget(toolbar_);
    stack->addLayout(header);

    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    box_ = new ProjectTimelineBox;
    box_->setMinimumHeight(80);
    // The republish clips are captured by value, since this callback runs long after the
    // constructor's parameter is gone.
    box_->onDocument = [this, pendingRepublishClips](const XMLDocument& document) {
        state_.drop(*model_, document, pendingRepublishClips);
    };
    box_->onDenied = [this] { state_.dropState = AudioSetupState::DropState::denied; };
    box_->onUnreadable = [this] { state_.dropState = AudioSetupState::DropState::unreadable; };
    box_->onTargeted = [this](bool targeted) { state_.setTargeted(targeted); };
    box_->onSetClipSelected = [this](std::int64_t index, bool selected) {
        // Works on a copy and assigns the whole set back, so observers get one change with the
        // finished pick. Because it is a set, selecting a clip twice or deselecting one that isn't
        // chosen leaves it as it was: {2, 5} with 5 selected again stays {2, 5}.
        auto chosen = model_->pallixSelectedClips.get();
        if (selected) {
            chosen.insert(index);
        } else {
            chosen.erase(index);
        }
        model_->pallixSelectedClips = chosen;
    };
    block->addWidget(box_, 1);
    footer_ = new TimelineFooterMessages;
    block->addWidget(footer_);
    counter_ = new ClipCountDisplay(tr("No Clips Found"), tr("Clips Selected"));
    block->addWidget(counter_);
    stack->addLayout(block, 1);

    publishColumn_ = new QVBoxLayout;
    publishColumn_->setSpacing(4);
    stack->addLayout(publishColumn_);

    auto* sources = new QVBoxLayout;
    sources->setSpacing(4);
    sources->addLayout(makeSetupPanelHeader(tr("Published Sources"), nullptr));
    auto* content = new QWidget;
    sourcesLayout_ = new QVBoxLayout(content);
    sourcesLayout_->setContentsMargins(6, 6, 6, 6);
    sourcesLayout_->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal scroll bar switched off, a
    // wider row could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // Caps the list at 100 points, so a long one scrolls instead of taking room from the timeline
    // above.
    scroll->setMaximumHeight(100);
    Palette::useThinScrollBars(*scroll);
    sourcesPanel_ = new QVPanel(scroll, 12);
    sources->addWidget(sourcesPanel_);
    stack->addLayout(sources);

    // A generic lambda, because the observed values have different types; the new value is ignored
    // and refresh reads everything afresh.
    const auto refreshLater = [this](const auto&) { refresh(); };
    observeValue(this, model_->allAudioClips, refreshLater);
    observeValue(this, model_->dropItems, refreshLater);
    observeValue(this, model_->projectFormat, refreshLater);
    observeValue(this, model_->excludedClipNames, refreshLater);
    observeValue(this, state_.dropState, refreshLater);
    observeValue(this, state_.isTargeted, refreshLater);
    observeValue(this, state_.timelineLoadID, refreshLater);
    observeValue(this, tab_->spectrogram, refreshLater);
    observeValue(this, tab_->isAnalyzing, refreshLater);
    // These values affect only the button and the warning line, so the timeline isn't handed its
    // inputs again for them.
    const auto refreshPublishLater = [this](const auto&) { refreshPublish(); };
    observeValue(this, tab_->isPublishing, refreshPublishLater);
    observeValue(this, tab_->justPublished, refreshPublishLater);
    observeValue(this, tab_->analyzeError, refreshPublishLater);
    observeValue(this, tab_->skippedClips, refreshPublishLater);
    observeValue(this, tab_->sources, [this](const auto&) { rebuildSources(); });
    // A new pick or another project starts an analysis (after the tab's pause).
    observeValue(this, model_->pallixSelectedClips, [this](const auto&) {
        // The refresh is needed as well, since the counter and the timeline's selection show the
        // pick too.
        tab_->analyze(analysisClips());
        refresh();
    });
    // No refresh here: the observer on the clips themselves does that, and this one only asks for
    // the analysis.
    observeValue(this, model_->allClipsSignature, [this](const auto&) { tab_->analyze(analysisClips()); });
    // Fills the widgets from the state the model and the tab already have, which may not be empty
    // when the view is made.
    refresh();
    rebuildSources();
}

// The player is shared and is also handed to the timeline box, so letting go of this view's
// pointer need not end playback; it is stopped outright.
PallixView::~PallixView() { player_->stop(); }

void PallixView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Asks for an analysis only while there is no spectrogram, so coming back to the tab keeps an
    // existing one. The sources are reloaded at every showing.
    if (!tab_->spectrogram.get()) {
        tab_->analyze(analysisClips());
    }
    tab_->reloadSources();
}

std::vector<FCPXMLParser::AudioClip> PallixView::analysisClips() const {
    // Both the analysis and publishing take their clips from here, so the same rule decides what
    // is analysed and what is published.
    return PallixTab::analysisClips(model_->allAudioClips.get(), model_->pallixSelectedClips.get());
}

QAbstractButton* PallixView::publishButton() const { return publish_; }

std::vector<QWidget*> PallixView::sourceRows() const { return layoutWidgets<QWidget>(*sourcesLayout_); }

// Pushes the whole state into the widgets instead of tracking what changed, so it can be called at
// any time and in any order. It ends with refreshPublish, so callers don't need both.
void PallixView::refresh() {
    const auto& clips = model_->allAudioClips.get();
    const auto& items = model_->dropItems.get();
    title_->setVisible(!items.empty());
    // The title is the first dropped item's name; the test for empty must come first, since front
    // on an empty list is undefined.
    title_->setText(items.empty() ? QString() : toQString(items.front().name));
    toolbar_->setClips(clips);
    footer_->setClips(clips);
    counter_->setCounts(model_->pallixSelectedClips.get().size(), clips.size());

    TimelineAxisView::Inputs inputs;
    // The sequence's own duration wins, as it may run past the last clip. Without a format the
    // axis reaches to the latest clip end: clips ending at 4, 12.5 and 9 give 12.5, the order not
    // mattering.
    if (const auto& format = model_->projectFormat.get()) {
        inputs.duration = format->sequenceDuration;
    } else {
        for (const auto& clip : clips) {
            inputs.duration = std::max(inputs.duration, clip.end);
        }
    }
    inputs.clips = clips;
    inputs.selectedClips = model_->pallixSelectedClips.get();
    inputs.showWaveforms = true;
    inputs.showRoleLabels = true;
    inputs.showSpectrogramLane = true;
    inputs.spectrogram = tab_->spectrogram.get();
    inputs.spectrogramLoading = tab_->isAnalyzing.get();
    inputs.audioPlayer = player_;
    const auto dropState = state_.dropState.get();
    QColor border = Palette::white(0.15);
    // A refused drop outranks a drag hovering over the box, so the warning border stays until the
    // drop state changes.
    if (AudioSetupState::isRefusal(dropState)) {
        border = QVStatusColors::warning();
    } else if (state_.isTargeted.get()) {
        border = Palette::accent();
    }
    box_->display(inputs, AudioSetupState::emptyState(dropState, model_->deepNestingLeftOut.get()),
                  state_.isTargeted.get(), state_.timelineLoadID.get(), border);
    refreshPublish();
}

void PallixView::refreshPublish() {
    const auto look = tab_->publishButton();
    if (publish_ != nullptr) {
        // deleteLater takes effect only back in the event loop. Hiding first keeps the old button
        // from showing beside the new one until then.
        publish_->hide();
        publish_->deleteLater();
    }
    if (warning_ != nullptr) {
        warning_->hide();
        warning_->deleteLater();
        // Reset here because a new warning is not always made below, whereas publish_ is always
        // assigned again.
        warning_ = nullptr;
    }
    // A button carries its look from birth; a new look is a new button (the old one may be the one
    // whose click got here).
    publish_ = new PrimaryButton(tr(look.label.c_str()), toQString(look.symbol), 13);
    publish_->setEnabled(!look.disabled);
    connect(publish_, &QAbstractButton::clicked, this, [this] {
        // Read at the click, not when the button was made, so a project dropped since then is the
        // one published. With nothing dropped there is no name, and without a format or a start
        // timecode the start is 0.
        const auto& items = model_->dropItems.get();
        const auto& format = model_->projectFormat.get();
        tab_->publish(analysisClips(), items.empty() ? std::nullopt : std::optional<std::string>(items.front().name),
                      format && format->tcStart ? *format->tcStart : 0.0);
    });
    publishColumn_->addWidget(publish_);
    // Without a line warning_ stays null, which is how warning() reports that none is shown.
    if (const auto line = tab_->warningLine(model_->excludedClipNames.get())) {
        warning_ = new HelperText(toQString(*line), QStringLiteral("exclamationmark.triangle"), HelperText::Tone::warning);
        publishColumn_->addWidget(warning_);
    }
}

void PallixView::rebuildSources() {
    // The rows are replaced as a whole, so a rename still being typed in one is lost when the
    // sources change.
    clearLayoutLater(*sourcesLayout_);
    const auto& sources = tab_->sources.get();
    if (sources.empty()) {
        sourcesLayout_->addWidget(new HelperText(
            tr("Nothing published yet - Publish makes the selected audio available to Vantrel plugins"),
            QStringLiteral("waveform")));
        return;
    }
    for (const auto& source : sources) {
        sourcesLayout_->addWidget(new SourceRow(source, *tab_, sourcesPanel_));
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    sourcesLayout_->addStretch(1);
}

}  // namespace vantrel
