/*
 * Builds the Edit stage, where transcribed sentences are listed, edited, played and exported, and
 * keeps it in step with AudioEditViewModel. User actions go to the view model, and observers on
 * its values bring the results back as widget updates. A patch to a single row remakes that row
 * where it can; other row changes go through scheduleRebuild to rebuildLists, which refills the
 * lookup tables that makeEntry, redrawRow and showEditing share. Sentence widgets are made lazily,
 * so code that looks one up by id must expect none. One audio player serves all rows.
 */
#include "Vantrel_Quen_FCP/Views/AudioEditView.hpp"

#include "Platform/UI/ElidedLabel.hpp"
#include "Platform/UI/TextLabel.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioPlayer.hpp"
#include "Vantrel_Quen_FCP/Captions/ProfanityFilter.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/BreakLegend.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/LazyColumn.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TimelineFooterMessages.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioSetupSettings.hpp"
#include "Vantrel_Quen_FCP/Model/SRTImport.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/ClipCountDisplay.hpp"
#include "Vantrel_Quen_FCP/Views/ClipSelectionToolbar.hpp"
#include "Vantrel_Quen_FCP/Views/QtExportDestination.hpp"
#include "Vantrel_Quen_FCP/Views/SentenceRow.hpp"
#include "Vantrel_Quen_FCP/Views/TranscribedClipHeader.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsSidebar.hpp"
#include "Vantrel_Quen_FCP/Views/AxisDocumentView.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisView.hpp"
#include "Vantrel_Quen_FCP/Views/UntranscribedClipRow.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr double kTitle2FontSize = 17;
constexpr double kTitle3FontSize = 15;

// Colours the text through a copy of the label's own palette, so only WindowText differs from the
// default. The label comes back without a parent; the caller puts it into a layout, which gives it
// one.
QLabel* label(const QString& text, double size, const QColor& colour, QFont::Weight weight = QFont::Normal) {
    auto* shown = new QLabel(text);
    shown->setFont(Palette::systemFont(size, weight));
    QPalette colours = shown->palette();
    colours.setColor(QPalette::WindowText, colour);
    shown->setPalette(colours);
    return shown;
}

// The symbol over its caption, centred, shown while no clip is transcribed.
class EmptyTranscriptionPlaceholder : public QWidget {
public:
    EmptyTranscriptionPlaceholder() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);
        column->addStretch(1);
        auto* symbol = new QWidget;
        // An empty widget that only reserves a 20 by 20 place in the layout. paintEvent draws the
        // symbol into its geometry, which works because it is a direct child and its geometry is
        // therefore in this widget's coordinates.
        symbol->setFixedSize(20, 20);
        symbol_ = symbol;
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addWidget(label(QObject::tr("No transcribed clips"), 11, Palette::tertiary()), 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, "waveform.slash", QRectF(symbol_->geometry()), Palette::tertiary());
    }

private:
    QWidget* symbol_;
};

// The timeline inside a thin rounded border in the secondary colour at 15 %.
class TimelineFrame : public QWidget {
public:
    explicit TimelineFrame(QWidget* timeline) {
        auto* layout = new QVBoxLayout(this);
        // The margin is wider than the 1.5 border, so the timeline, a child painted on top of this
        // widget, does not cover the line.
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(timeline);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::withOpacity(Palette::secondary(), 0.15), 1.5));
        // Inset by half the pen's width, so the whole stroke falls inside the widget. At a width
        // of 100 the outline runs from 0.75 to 99.25 and the stroke covers 0 to 100; without the
        // inset its outer half would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
};

// Text fields and editable text take the click; anything else ends sentence editing.
bool isTextEditor(QWidget* widget) {
    // Climbs the parent chain because a click on a text edit lands on its inner viewport, not on
    // the editor itself.
    for (QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        if (qobject_cast<QLineEdit*>(current) != nullptr) {
            return true;
        }
        // Read-only text does not count as an editor, so a click on it ends the editing like a
        // click on any other widget.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(current); edit != nullptr && !edit->isReadOnly()) {
            return true;
        }
    }
    return false;
}

}  // namespace

AudioEditView::AudioEditView(std::shared_ptr<AudioModel> model, Observable<bool>& isProcessing,
                             TranscriptionStore& store, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    // Built in the body rather than in the initialiser list, since it takes the model by reference
    // from model_. The callbacks capture this view, which owns the view model; the language is
    // read from the settings at each call, not fixed here.
    viewModel_ = std::make_unique<AudioEditViewModel>(
        *model_, store,
        AudioEditViewModel::Environment{[this] { return QtExportDestination(this).chooseSRTFile(); },
                                        {},
                                        [] { return AudioSetupSettings::shared().selectedLanguage; }});
    viewModel_->followTranscriptionRuns(isProcessing);
    // Must come before any sentence row is made: makeSentenceRow and showPlayback use player_
    // without a null check.
    setAudioPlayer(AudioPlayer::create());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // 1. Title row.
    titleRow_ = new QHBoxLayout;
    // The project's name is the user's text: plain, on one line, cut to the room it has.
    title_ = new ElidedLabel;
    title_->setFont(Palette::systemFont(kTitle2FontSize, QFont::DemiBold));
    setTextColour(title_, Palette::primary());
    titleRow_->addWidget(title_);
    titleRow_->addStretch(1);
    stack->addLayout(titleRow_);

    // 2. Timeline block: the project timeline (transcribed clips lit) and its footer.
    auto* timelineBlock = new QVBoxLayout;
    timelineBlock->setSpacing(6);
    timeline_ = new TimelineAxisView(1.0);
    timeline_->setMinimumHeight(60);
    // The selection is copied, changed by one index and handed back whole, so the view model sees
    // a single change per click.
    timeline_->onSetClipSelected = [this](std::int64_t index, bool selected) {
        auto chosen = viewModel_->editSelection();
        if (selected) {
            chosen.insert(index);
        } else {
            chosen.erase(index);
        }
        viewModel_->setEditSelection(std::move(chosen));
    };
    // A clip without a transcript goes to the Setup stage, selected for transcribing.
    timeline_->onClickDimmed = [this](std::int64_t index) { viewModel_->transcribeClip(index); };
    timelineBlock->addWidget(new TimelineFrame(timeline_));
    footer_ = new TimelineFooterMessages;
    timelineBlock->addWidget(footer_);
    stack->addLayout(timelineBlock);

    // 3. Main block: the count, then the transcript column beside the export sidebar.
    count_ = new ClipCountDisplay(tr("No Transcriptions Found"), tr("Transcriptions Selected"));
    stack->addWidget(count_);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(8);
    auto* transcriptColumn = new QVBoxLayout;
    transcriptColumn->setSpacing(8);

    auto* toolbar = new QHBoxLayout;
    auto* heading = label(tr("Transcriptions"), kTitle3FontSize, Palette::secondary());
    heading->setContentsMargins(4, 0, 4, 0);
    toolbar->addWidget(heading, 0, Qt::AlignBaseline);
    toolbar->addStretch(1);
    import_ = new SymbolTextButton(SymbolText{"square.and.arrow.down", 11, tr("Import SRT"), Palette::systemFont(11),
                                              QVStatusColors::warning(), 4},
                                   QMargins(2, 2, 2, 2));
    connect(import_, &QAbstractButton::clicked, this, [this] { viewModel_->importProjectSRT(); });
    toolbar->addWidget(import_);
    reprocess_ = new SymbolTextButton(SymbolText{"arrow.trianglehead.2.counterclockwise", 11, tr("Reprocess Selected"),
                                                 Palette::systemFont(11), Palette::accent(), 4},
                                      QMargins(2, 2, 2, 2));
    connect(reprocess_, &QAbstractButton::clicked, this, [this] { viewModel_->reprocessSelected(); });
    toolbar->addWidget(reprocess_);
    transcriptColumn->addLayout(toolbar);
    // Why the last SRT file was not imported, until the next one is read.
    srtRefusal_ = label({}, 11, QVStatusColors::warning());
    srtRefusal_->setWordWrap(true);
    srtRefusal_->setContentsMargins(4, 0, 4, 0);
    srtRefusal_->setVisible(false);
    transcriptColumn->addWidget(srtRefusal_);

    // A lasting container whose content rebuildLists swaps between the transcript list and the
    // placeholder. Its stretch gives it the column's spare height.
    listArea_ = new QWidget;
    listAreaLayout_ = new QVBoxLayout(listArea_);
    listAreaLayout_->setContentsMargins(0, 0, 0, 0);
    transcriptColumn->addWidget(listArea_, 1);

    untranscribedSection_ = new QWidget;
    auto* untranscribedColumn = new QVBoxLayout(untranscribedSection_);
    untranscribedColumn->setContentsMargins(0, 0, 0, 0);
    untranscribedColumn->setSpacing(8);
    auto* untranscribedHeader = new QHBoxLayout;
    untranscribedHeader->addWidget(label(tr("Untranscribed Clips"), kTitle3FontSize, Palette::secondary()));
    untranscribedHeader->addStretch(1);
    auto* transcribeAll = new SymbolTextButton(
        SymbolText{{}, 11, tr("Transcribe All"), Palette::systemFont(11), Palette::accent(), 0}, QMargins(2, 2, 2, 2));
    connect(transcribeAll, &QAbstractButton::clicked, this, [this] { viewModel_->transcribeAll(); });
    transcribeAll_ = transcribeAll;
    untranscribedHeader->addWidget(transcribeAll);
    untranscribedColumn->addLayout(untranscribedHeader);
    auto* untranscribedContent = new QWidget;
    auto* untranscribedList = new QVBoxLayout(untranscribedContent);
    untranscribedList->setContentsMargins(6, 6, 6, 6);
    untranscribedList->setSpacing(0);
    untranscribedColumn_ = new LazyColumn;
    untranscribedList->addWidget(untranscribedColumn_);
    untranscribedList->addStretch(1);
    auto* untranscribedScroll = new ScrollShadowView(untranscribedContent, 20, 0);
    // The cap makes a long list of untranscribed clips scroll in its own small area instead of
    // taking height from the transcript list above.
    untranscribedScroll->setMaximumHeight(100);
    untranscribedColumn->addWidget(qvPanel(untranscribedScroll, 12));
    transcriptColumn->addWidget(untranscribedSection_);

    columns->addLayout(transcriptColumn, 1);
    auto exportContext = ExportViewsContext::standard();
    // Asked before the next line moves the context away. As an argument of the same call it could
    // be evaluated after the move, since the order of arguments is not fixed. An absent callback
    // counts as false.
    const bool trusted = exportContext.isAccessibilityTrusted && exportContext.isAccessibilityTrusted();
    sidebar_ = new AudioExportOptionsSidebar(model_, std::move(exportContext), {}, false, trusted);
    // The same stretch as the transcript column, so the two share the spare width evenly.
    columns->addWidget(sidebar_, 1);
    stack->addLayout(columns, 1);

    // Rows change often within one user step (a commit patches, then refreshes the overlaps):
    // the lists are rebuilt once, after the step.
    observeValue(this, viewModel_->rows, [this](const auto& rows) {
        sidebar_->setRows(rows);
        // An edit changes one row: only that row is made again, so a long list stays where it was.
        if (const auto patched = viewModel_->rowBeingPatched(); patched && !rebuildScheduled_) {
            // Taken only while no rebuild is waiting, because a waiting rebuild will make this row
            // from the new data anyway.
            redrawRow(*patched);
        } else {
            scheduleRebuild();
        }
    });
    observeValue(this, viewModel_->srtOverlapRegions, [this](const auto& regions) {
        // The sidebar needs only whether there are overlaps; refreshHeader passes the regions
        // themselves to the timeline and swaps the toolbar if the answer changed.
        sidebar_->setSrtHasOverlaps(!regions.empty());
        refreshHeader();
    });
    // Every change of the edited row passes through here, whether it comes from a row, a click
    // elsewhere or the view model, so showEditing is the one place that switches the editors on
    // and off.
    observeValue(this, viewModel_->editingRowID, [this](const auto& id) { showEditing(id); });
    observeValue(this, viewModel_->srtImportRefusal, [this](const auto& refusal) {
        srtRefusal_->setText(refusal ? QString::fromStdString(*refusal) : QString());
        srtRefusal_->setVisible(refusal.has_value());
    });
    // Hovering changes only highlights, so the existing rows are updated in place and nothing is
    // rebuilt. A null entry is a row whose widget does not exist at the moment.
    observeValue(this, viewModel_->hoveredClipIndex, [this](const auto& hovered) {
        refreshTimeline();
        for (const auto& [index, row] : untranscribedRows_) {
            if (row) {
                row->setHighlighted(hovered == index);
            }
        }
    });
    const auto refresh = [this](const auto&) { refreshHeader(); };
    observeValue(this, model_->editSelectedClips, refresh);
    observeValue(this, model_->dropItems, refresh);
    observeValue(this, model_->audioClips, [this](const auto& clips) { footer_->setClips(clips); });
    // Gives the footer the clips the model already holds, without waiting for their next change.
    footer_->setClips(model_->audioClips.get());
    viewModel_->appear();
    // Called directly and not through scheduleRebuild, so the lists, counts and toolbar are in
    // place when the constructor returns.
    rebuildLists();
}

AudioEditView::~AudioEditView() {
    // The player is shared, so letting go of this reference need not end the sound; it is stopped
    // explicitly.
    stopPlayback();
    if (filtering_) {
        qApp->removeEventFilter(this);
    }
}

void AudioEditView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown more than once without a hide in between. The flag pairs one
    // installation with one removal.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
}

void AudioEditView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The rows that offer to stop the sound vanish with the view, so playback ends with it.
    stopPlayback();
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
}

bool AudioEditView::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere in the window but in a text editor hands the keys to the timeline, so the
    // space bar reaches it, and ends any sentence editing (which commits it); the click still goes
    // on to its target.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sits on the application and sees the presses of all windows, and also those
        // sent to objects that are not widgets. Only widgets in this view's own window may take
        // the focus or end the editing.
        if (widget != nullptr && widget->window() == window() && !isTextEditor(widget)) {
            const auto& editing = viewModel_->editingRowID.get();
            const auto* row = editing ? sentenceRow(*editing) : nullptr;
            // A click inside the row being edited, on its buttons or words for example, leaves
            // both the editing and the focus alone. The row is looked up before the id is cleared,
            // as afterwards there would be no id to look it up by.
            const bool onOwnDisplay = row != nullptr && row->isAncestorOf(widget);
            if (!onOwnDisplay) {
                if (editing) {
                    // Assigning the value runs the observer set up in the constructor, and so
                    // showEditing with no row, which takes every living row out of editing.
                    viewModel_->editingRowID = std::nullopt;
                }
                // Reached also when nothing was being edited, so a plain click on the background
                // is enough to give the timeline the keys.
                timeline_->documentView()->setFocus(Qt::MouseFocusReason);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AudioEditView::refreshTimeline() {
    // A complete set of inputs is collected each time, from the model and the view model, so
    // callers need not know which part changed.
    TimelineAxisView::Inputs inputs;
    inputs.duration = viewModel_->timelineDuration();
    inputs.clips = model_->audioClips.get();
    inputs.selectedClips = viewModel_->editSelection();
    inputs.dimmedIndices = viewModel_->dimmedClipIndices();
    for (const auto& region : viewModel_->srtOverlapRegions.get()) {
        inputs.overlapRegions.push_back({region.start, region.end});
    }
    inputs.showWaveforms = false;
    inputs.hoveredClipIndex = viewModel_->hoveredClipIndex.get();
    timeline_->update(inputs);
}

void AudioEditView::refreshHeader() {
    refreshTimeline();
    const auto& items = model_->dropItems.get();
    title_->setVisible(!items.empty());
    // With several dropped items the first one's name is the title; with none the title is hidden
    // and emptied.
    title_->setFullText(items.empty() ? QString() : QString::fromStdString(items.front().name));
    const bool overlaps = !viewModel_->srtOverlapRegions.get().empty();
    // Whether overlaps are shown is fixed when the toolbar is constructed, so a change of that
    // answer needs a new toolbar. While the answer stays the same the toolbar is kept and only its
    // clips are updated below.
    if (toolbar_ == nullptr || overlaps != toolbarShowsOverlaps_) {
        if (toolbar_ != nullptr) {
            // Deleted later and not at once, since this refresh can be the result of a choice made
            // in that very toolbar, whose code may still be running.
            toolbar_->deleteLater();
        }
        toolbar_ = new ClipSelectionToolbar(overlaps, false);
        toolbarShowsOverlaps_ = overlaps;
        toolbar_->onSelect = [this](const std::set<std::int64_t>& chosen) { viewModel_->setEditSelection(chosen); };
        titleRow_->addWidget(toolbar_);
    }
    toolbar_->setClips(model_->audioClips.get(), viewModel_->transcribedClipIndices());
    count_->setCounts(viewModel_->editSelection().size(), viewModel_->transcribedClipIndices().size());
    reprocess_->setVisible(viewModel_->showsReprocess());
    for (const auto& [index, header] : headers_) {
        if (header) {
            // Blocks the checkbox's signals while it is brought in line with the selection, so
            // that this refresh is not taken for a click and does not set the selection again.
            const QSignalBlocker quiet(header->checkbox());
            header->checkbox()->setChecked(viewModel_->editSelection().count(index) > 0);
        }
    }
}

void AudioEditView::scheduleRebuild() {
    // Further requests before the timer fires join the one already waiting: three row changes in
    // one step cost one rebuild.
    if (rebuildScheduled_) {
        return;
    }
    rebuildScheduled_ = true;
    // A zero timer fires once control is back in the event loop, after the current step. With this
    // view as its context it does not fire if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change made while rebuilding can schedule another one
        // instead of being dropped.
        rebuildScheduled_ = false;
        rebuildLists();
    });
}

void AudioEditView::rebuildLists() {
    // The transcript list.
    while (auto* item = listAreaLayout_->takeAt(0)) {
        if (auto* old = item->widget()) {
            // Deletion waits for the event loop, so the old list is hidden now; otherwise it could
            // show together with the new one. The layout item does not own the widget and is
            // deleted separately.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // All tables are emptied together because they refer to each other by position and id.
    // Clearing the column pointer as well keeps redrawRow and showEditing from using a column that
    // awaits deletion.
    sentenceRows_.clear();
    headers_.clear();
    entries_.clear();
    entryOfRow_.clear();
    rowIndexOfID_.clear();
    groupClips_.clear();
    transcriptColumn_ = nullptr;
    emptyPlaceholder_ = nullptr;
    for (auto& entry : viewModel_->flatRows()) {
        const auto& group = *entry.group;
        if (entry.kind == TranscribedFlatRow::Kind::header) {
            // The group's clip is found through its first sentence. A group without sentences or
            // without a matching clip still gets its header, but no entry in groupClips_.
            const auto clip = group.sentences.empty() ? std::nullopt : viewModel_->clipForRow(group.sentences.front());
            if (clip) {
                // One shared copy serves all sentences of the group. The header must come before
                // its sentences in the flat rows, as a sentence is dropped when its group has no
                // clip here yet.
                groupClips_[group.clipIndex] = std::make_shared<const FCPXMLParser::AudioClip>(*clip);
            }
        } else if (!groupClips_.contains(group.clipIndex)) {
            continue;  // a sentence without a clip is not shown
        } else {
            // The size before the push is the position this sentence is about to take. With a
            // header at 0, its first two sentences are stored as 1 and 2.
            entryOfRow_[entry.sentence().id] = entries_.size();
        }
        entries_.push_back(std::move(entry));
    }
    const auto& rows = viewModel_->rows.get();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Maps an id to its place in the view model's rows, which differs from its position in
        // entries_, where headers count too.
        rowIndexOfID_[rows[i].id] = i;
    }
    if (entries_.empty()) {
        emptyPlaceholder_ = new EmptyTranscriptionPlaceholder;
        listAreaLayout_->addWidget(qvPanel(emptyPlaceholder_, 12));
    } else {
        auto* content = new QWidget;
        auto* list = new QVBoxLayout(content);
        list->setContentsMargins(6, 6, 6, 6);
        list->setSpacing(0);
        auto* legend = new QHBoxLayout;
        legend->setContentsMargins(6, 6, 6, 6);
        legend->addWidget(new HelperText(tr("Right-click to add/remove manual breaks"),
                                         "square.fill.and.line.vertical.and.square.fill"));
        legend->addStretch(1);
        legend->addWidget(new BreakLegend);
        list->addLayout(legend);
        // The headers and sentences are made as they come into view: a transcript of thousands
        // of sentences costs the rows on screen.
        transcriptColumn_ = new LazyColumn;
        list->addWidget(transcriptColumn_);
        list->addStretch(1);
        const auto language = AudioSetupSettings::shared().selectedLanguage;
        // The function is called later, as rows come into view, so it works by position on
        // entries_, which must stay unchanged until the next rebuild. The language is captured by
        // value, so all rows of one build use the same one.
        transcriptColumn_->setRows(entries_.size(), [this, language](std::size_t position) -> QWidget* {
            return makeEntry(position, language);
        });
        auto* scroll = new ScrollShadowView(content, 20, 0);
        listScroll_ = scroll;
        listAreaLayout_->addWidget(qvPanel(scroll, 12));
    }
    if (const auto editing = viewModel_->editingRowID.get()) {
        // The rebuild threw away the old editor, so the row is revealed and set to editing again.
        showEditing(editing);
    }

    // The clips still to transcribe, made as they come into view too.
    untranscribedRows_.clear();
    // Kept as a member because the function below reads it by position long after this method has
    // returned.
    untranscribed_ = viewModel_->untranscribedRows();
    untranscribedColumn_->setRows(untranscribed_.size(), [this](std::size_t position) -> QWidget* {
        const auto& row = untranscribed_[position];
        const auto index = static_cast<std::int64_t>(row.clipIndex);
        auto* shown = new UntranscribedClipRow(
            QString::fromStdString(row.clipName), row.isCompound, [this, index] { viewModel_->transcribeClip(index); },
            [this, index] { viewModel_->importSRT(static_cast<int>(index)); },
            [this, index](bool hovered) {
                viewModel_->hoveredClipIndex = hovered ? std::optional(index) : std::nullopt;
            });
        // The row may be made after its clip was hovered, so it takes the current highlight at
        // once.
        shown->setHighlighted(viewModel_->hoveredClipIndex.get() == index);
        untranscribedRows_[index] = shown;
        return shown;
    });
    // Hides the heading and the Transcribe All button along with the list when there is nothing
    // left to transcribe.
    untranscribedSection_->setVisible(!untranscribed_.empty());
    refreshHeader();
}

// Makes the widget for one position of entries_ and records it under its clip index or sentence
// id, replacing the record of an earlier widget. Also runs when a row is remade, so it must read
// current data.
QWidget* AudioEditView::makeEntry(std::size_t position, const std::optional<std::string>& language) {
    const auto& entry = entries_[position];
    const auto& group = *entry.group;
    if (entry.kind == TranscribedFlatRow::Kind::header) {
        TranscribedClipHeader::Options options{QString::fromStdString(group.clipName),
                                               group.clipIndex,
                                               group.isCompound,
                                               viewModel_->containsProfanity(group.sentences),
                                               !group.sentences.empty() && group.sentences.front().isFromSRT,
                                               group.clipIndex == -1};
        const int index = group.clipIndex;
        TranscribedClipHeader::Actions actions;
        actions.deleteSRT = [this, index] { viewModel_->deleteSRT(index); };
        actions.importSRT = [this, index] { viewModel_->importSRT(index); };
        // A group with index -1 gets no action for a file; the function stays empty.
        if (index != -1) {
            actions.importSRTFromFile = [this, index](const std::filesystem::path& file) {
                viewModel_->importDroppedSRT(index, file);
            };
        }
        actions.selection = [this] { return viewModel_->editSelection(); };
        actions.setSelection = [this](std::set<std::int64_t> chosen) { viewModel_->setEditSelection(std::move(chosen)); };
        auto* header = new TranscribedClipHeader(options, actions);
        header->setContentsMargins(0, 6, 0, 2);
        headers_[index] = header;
        return header;
    }
    // The row as it is now: edits since the list was built patched it in the rows.
    const int id = entry.sentence().id;
    // Looks the row up by id, with a bounds check in case the rows have become fewer since the
    // table was filled. If it is not found, the copy taken when the list was built is used.
    const auto found = rowIndexOfID_.find(id);
    const auto& rows = viewModel_->rows.get();
    const AudioEditRow& row =
        found != rowIndexOfID_.end() && found->second < rows.size() ? rows[found->second] : entry.sentence();
    // Asked for this one row only, which keeps the cost to the rows actually made. A missing id in
    // the answer means no predicted breaks.
    const auto predicted = viewModel_->predictedBreaks({row});
    const auto breaks = predicted.find(id);
    // The lookup cannot fail for a sentence, because rebuildLists leaves out sentences whose group
    // has no clip.
    auto* sentence = makeSentenceRow(row, groupClips_.at(group.clipIndex),
                                     breaks == predicted.end() ? std::set<int>{} : breaks->second, language);
    sentenceRows_[id] = sentence;
    return sentence;
}

SentenceRow* AudioEditView::makeSentenceRow(const AudioEditRow& shown,
                                            std::shared_ptr<const FCPXMLParser::AudioClip> clip,
                                            const std::set<int>& predicted,
                                            const std::optional<std::string>& language) {
    // The actions share one copy of the row and the group's one copy of its clip.
    const auto row = std::make_shared<const AudioEditRow>(shown);
    SentenceRow::Actions actions;
    actions.toggleBreak = [this, row, clip](int word) { viewModel_->toggleBreak(*row, *clip, word); };
    actions.commit = [this, row, clip](const std::string& text, const std::vector<int>& breaks) {
        viewModel_->commitDraft(*row, *clip, text, breaks);
    };
    // Without edited words there is nothing to reset, and the action stays empty.
    if (row->editedWords) {
        actions.reset = [this, row, clip] { viewModel_->resetEdit(*row, *clip); };
    }
    // A second press on the playing row stops it.
    actions.play = [this, row, clip] {
        // Each part of the override falls back on its own. For a sentence from 3.0 to 5.0 with
        // only a start of 2.5 overridden, the row's own clip plays from 2.5 to 5.0. The row's id
        // is passed along so that showPlayback can tell which row plays.
        const auto override = viewModel_->playbackOverride(*row);
        player_->play(override.clip.value_or(*clip), row->id, override.from.value_or(row->sentenceStart),
                      override.to.value_or(row->sentenceEnd));
    };
    actions.stopPlayback = [this] { stopPlayback(); };
    actions.editingRowID = [this] { return viewModel_->editingRowID.get(); };
    actions.setEditingRowID = [this](std::optional<int> id) { viewModel_->editingRowID = id; };
    actions.sentenceRowIDs = [this] { return viewModel_->sentenceRowIDs(); };
    actions.isProfane = [language](const std::string& word) { return isProfane(word, language); };
    auto* sentence = new SentenceRow(*row, predicted, std::move(actions));
    // A row made while its sentence is already playing shows this at once, not only at the next
    // change from the player.
    sentence->setPlayback(player_->playingIndex.get() == row->id, player_->currentTime());
    return sentence;
}

void AudioEditView::redrawRow(int rowID, bool deferred) {
    // A commit patches its row while the row still edits (Return and Tab end the editing right
    // after): the row is made again once that has happened.
    if (viewModel_->editingRowID.get() == rowID && !deferred) {
        // The second call carries the deferred flag and so never posts a third: if the row is
        // still being edited by then, it falls through to scheduleRebuild.
        QTimer::singleShot(0, this, [this, rowID] { redrawRow(rowID, true); });
        return;
    }
    const auto entry = entryOfRow_.find(rowID);
    // A row still editing keeps its editor; a full rebuild brings it back as it was. A row not on
    // screen is made from the patched rows when it comes into view.
    if (rebuildScheduled_ || transcriptColumn_ == nullptr || entry == entryOfRow_.end() ||
        viewModel_->editingRowID.get() == rowID) {
        scheduleRebuild();
        return;
    }
    // The position is still valid, as no rebuild is pending and a patch does not change entries_.
    // The new widget takes its text from the patched rows in makeEntry.
    transcriptColumn_->remake(entry->second);
}

void AudioEditView::showEditing(std::optional<int> rowID) {
    // Other rows leave editing before the chosen one enters it, so at most one editor is open.
    for (const auto& [id, row] : sentenceRows_) {
        if (row && id != rowID) {
            row->setEditing(false);
        }
    }
    if (rowID) {
        if (const auto entry = entryOfRow_.find(*rowID); entry != entryOfRow_.end() && transcriptColumn_ != nullptr) {
            // A row out of view may have no widget yet, so its position is revealed before the
            // widget is looked up below.
            transcriptColumn_->reveal(entry->second);
        }
        if (auto* row = sentenceRow(*rowID)) {
            row->setEditing(true);
            // The row being edited is kept in view (Tab may move to one below the fold), once the
            // editor has its height.
            QTimer::singleShot(0, this, [this, row = QPointer<SentenceRow>(row)] {
                // The row and the list may both be gone by the time the timer fires, for instance
                // after a rebuild. The margin of half the list's height keeps the row away from
                // the edge.
                if (row && listScroll_) {
                    listScroll_->scrollArea()->ensureWidgetVisible(row, 0, listScroll_->height() / 2);
                }
            });
        }
    }
}

void AudioEditView::setAudioPlayer(std::shared_ptr<AudioPlayer> player) {
    if (player == player_) {
        return;
    }
    // Stops the old player while player_ still points to it. On the first call, from the
    // constructor, there is none, which stopPlayback allows for.
    stopPlayback();
    delete playerObservations_;
    // A null argument gets a newly created player, so player_ is set from here on.
    player_ = player ? std::move(player) : AudioPlayer::create();
    // The observations belong to an object of their own, so the next change of player can drop
    // them without touching the view's other observers.
    playerObservations_ = new QObject(this);
    observeValue(playerObservations_, player_->playingIndex, [this](const auto&) { showPlayback(); });
    observeValue(playerObservations_, player_->currentTimeSubject, [this](const auto&) { showPlayback(); });
    showPlayback();
}

void AudioEditView::stopPlayback() {
    if (player_) {
        player_->stop();
    }
}

// Brings all existing rows in line with the player, both when another row starts or stops and when
// the position moves. Ids are unique keys here, so at most one row counts as playing.
void AudioEditView::showPlayback() {
    const auto playing = player_->playingIndex.get();
    const auto position = player_->currentTime();
    for (const auto& [id, row] : sentenceRows_) {
        if (row) {
            // Rows that do not play get no position, so they are not redrawn on every tick.
            row->setPlayback(playing == id, position);
        }
    }
}

// Gives null for an unknown id and also for a sentence that has no widget at the moment, so a null
// result does not mean that the sentence is absent.
SentenceRow* AudioEditView::sentenceRow(int rowID) const {
    const auto found = sentenceRows_.find(rowID);
    return found == sentenceRows_.end() ? nullptr : found->second.data();
}

// As with sentenceRow, null may only mean that the header is not made at the moment.
TranscribedClipHeader* AudioEditView::clipHeader(int clipIndex) const {
    const auto found = headers_.find(clipIndex);
    return found == headers_.end() ? nullptr : found->second.data();
}

// Gives only the rows that exist as widgets now, which can be fewer than the clips still to
// transcribe.
std::vector<UntranscribedClipRow*> AudioEditView::untranscribedRows() const {
    std::vector<UntranscribedClipRow*> rows;
    for (const auto& [index, row] : untranscribedRows_) {
        if (row) {
            rows.push_back(row.data());
        }
    }
    return rows;
}

}  // namespace vantrel
