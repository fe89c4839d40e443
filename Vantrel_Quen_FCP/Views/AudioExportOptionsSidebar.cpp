/*
 * Builds the export column's widgets and keeps them in step with the model, the transcript rows,
 * the overlap flag and the accessibility trust. A change to one of these ends in refresh(), which
 * asks ExportOptions what to enable and then has showHint() rebuild the single guidance line.
 * Dragging and pasting draw the same payload from the context, while the FCPXML and SRT exports go
 * through runExport(), which turns exceptions into a message for that line. Show and Hide events
 * of the paste button start and stop the timer that tests the trust.
 */
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsSidebar.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"
#include "Vantrel_Quen_FCP/Model/ExportOptions.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FCPXMLImportButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PrimaryButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/SRTExportButton.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsView.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDragZoneView.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Scrolls its options up and down only: it is never narrower than they are, so no option is cut
// off at the side.
class OptionsScrollArea : public QScrollArea {
public:
    // Replaces only the width of the stock hint; the height stays QScrollArea's own. The scroll
    // bar's width is counted even while the bar is hidden, so its appearance cannot cover the
    // options. For example, options at least 240 wide with a 16 wide bar and no frame give 256.
    QSize minimumSizeHint() const override {
        QSize least = QScrollArea::minimumSizeHint();
        if (widget() != nullptr) {
            least.setWidth(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() +
                           2 * frameWidth());
        }
        return least;
    }
};

}  // namespace

namespace {

constexpr double kTitle3FontSize = 15;
// This is the longest wait before a new grant is noticed: trust given 500 ms after one tick is
// seen about 1500 ms later, at the next.
constexpr int kAccessibilityPollMs = 2000;
constexpr int kDragZoneWidth = 110;

Logger exportLog() { return Logger("com.vantrel", "export"); }

}  // namespace

AudioExportOptionsSidebar::AudioExportOptionsSidebar(std::shared_ptr<AudioModel> model, ExportViewsContext context,
                                                     std::vector<AudioEditRow> rows, bool srtHasOverlaps,
                                                     bool hasAccessibility, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      context_(std::move(context)),
      rows_(std::move(rows)),
      srtHasOverlaps_(srtHasOverlaps),
      hasAccessibility_(hasAccessibility) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(
        makeTextLabel(tr("Export Settings"), Palette::systemFont(kTitle3FontSize), Palette::secondary(), this));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // Takes the members, not the constructor's parameters, which were moved from in the
    // initializer list and no longer hold their values.
    options_ = new AudioExportOptionsView(model_, context_);
    // The options take the room the template list can use; the spacer keeps the buttons at the
    // bottom when they cannot. Where the window is lower than all the options (the title mode's
    // are many), they scroll, instead of setting the window's least height or being drawn over
    // one another; the buttons below stay in view.
    auto* optionsScroll = new OptionsScrollArea;
    optionsScroll->setObjectName("exportOptionsScroll");
    optionsScroll->setWidget(options_);
    // Lets the options grow with the viewport; otherwise they would keep their own size and leave
    // the extra room unused.
    optionsScroll->setWidgetResizable(true);
    optionsScroll->setFrameShape(QFrame::NoFrame);
    optionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    optionsScroll->viewport()->setAutoFillBackground(false);
    optionsScroll->setAutoFillBackground(false);
    optionsScroll->setMinimumHeight(0);
    column->addWidget(optionsScroll, 1);
    column->addStretch(0);

    // The hint sits just above the buttons.
    hintSlot_ = new QWidget;
    auto* hintLayout = new QHBoxLayout(hintSlot_);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(hintSlot_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    dragZone_ = new FCPDragZoneView(context_.paste);
    dragZone_->setFixedWidth(kDragZoneWidth);
    // Reads rows_ when the payload is asked for, so a drag after setRows() carries the new rows,
    // not those present at construction.
    dragZone_->nativeDataProvider = [this] { return context_.pasteboardData(*model_, rows_); };
    dragZone_->onDragStateChanged = [this](bool dragging) { model_->isDraggingToFCP = dragging; };
    buttons->addWidget(dragZone_);
    paste_ = new PrimaryButton(tr("Paste to FCP"), "doc.on.clipboard", 11);
    connect(paste_, &QAbstractButton::clicked, this, [this] { pasteToFCP(); });
    // The filter watches the button, not the sidebar, so the trust poll follows whether the button
    // itself is shown, including when a parent is hidden.
    paste_->installEventFilter(this);
    buttons->addWidget(paste_, 1);
    fcpxmlImport_ = new FCPXMLImportButton;
    connect(fcpxmlImport_, &QAbstractButton::clicked, this, [this] { exportFCPXML(); });
    buttons->addWidget(fcpxmlImport_);
    srtExport_ = new SRTExportButton;
    connect(srtExport_, &SRTExportButton::exportRequested, this, [this] { exportSRT(); });
    buttons->addWidget(srtExport_);
    column->addLayout(buttons);

    stack->addWidget(qvPanel(content, 12), 1);

    // Ignores the value it is handed because refresh() reads the model itself; the generic
    // parameter lets one lambda serve three observables.
    const auto refreshLater = [this](const auto&) { refresh(); };
    observeValue(this, model_->captionImportType, refreshLater);
    observeValue(this, model_->editSelectedClips, refreshLater);
    observeValue(this, model_->audioClips, refreshLater);
    // Sets the first states and hint. It has to follow the construction of the buttons and the
    // hint slot, since refresh() uses those pointers without testing them.
    refresh();
}

// The rows decide whether the selection counts as transcribed, so the buttons and the hint are
// worked out again at once.
void AudioExportOptionsSidebar::setRows(std::vector<AudioEditRow> rows) {
    rows_ = std::move(rows);
    refresh();
}

void AudioExportOptionsSidebar::setSrtHasOverlaps(bool srtHasOverlaps) {
    srtHasOverlaps_ = srtHasOverlaps;
    refresh();
}

void AudioExportOptionsSidebar::refresh() {
    const auto type = model_->captionImportType.get();
    const bool transcribed = ExportOptions::hasTranscribedSelection(*model_, rows_);
    const auto states = ExportOptions::actionStates(type, transcribed, srtHasOverlaps_, hasAccessibility_);
    dragZone_->setVisible(states.showsDragZone);
    dragZone_->setEnabled(states.dragZoneTakesInput);
    paste_->setEnabled(states.pasteEnabled);
    fcpxmlImport_->setEnabled(states.fcpxmlImportTakesInput);
    // The member is a plain QAbstractButton, so the opacity call needs a cast. It is unchecked:
    // whatever the constructor puts here must be a SymbolTextButton.
    static_cast<SymbolTextButton*>(fcpxmlImport_)->setContentOpacity(states.fcpxmlImportTakesInput ? 1.0 : 0.4);
    srtExport_->setHasOverlaps(srtHasOverlaps_);
    srtExport_->setEnabled(states.srtExportTakesInput);
    showHint();
}

// Deletes the old hint and makes at most one new one. The accessibility hint comes first, then the
// last export's failure, then any other hint. A failure thus outlasts refreshes, and reappears
// once the accessibility hint goes, until the next export clears it.
void AudioExportOptionsSidebar::showHint() {
    delete hint_;
    hint_ = nullptr;
    const auto hint = ExportOptions::hint(model_->captionImportType.get(),
                                          ExportOptions::hasTranscribedSelection(*model_, rows_), srtHasOverlaps_,
                                          hasAccessibility_);
    if (!exportFailure_.isEmpty() && hint.kind != ExportOptions::Hint::Kind::accessibilityNeeded) {
        hint_ = new HelperText(exportFailure_, "exclamationmark.triangle.fill", HelperText::Tone::warning);
    } else if (hint.kind == ExportOptions::Hint::Kind::accessibilityNeeded) {
        auto* text = new QLabel(tr(hint.text.c_str()));
        text->setTextFormat(Qt::MarkdownText);
        // With this on, QLabel would open the link itself and not emit linkActivated, so the
        // context's openLink would be bypassed.
        text->setOpenExternalLinks(false);
        text->setWordWrap(true);
        text->setFont(Palette::systemFont(10, QFont::Light));
        QPalette colours = text->palette();
        colours.setColor(QPalette::WindowText, Palette::secondary());
        colours.setColor(QPalette::Link, Palette::accent());
        text->setPalette(colours);
        connect(text, &QLabel::linkActivated, this, [this](const QString& link) { context_.openLink(QUrl(link)); });
        hint_ = text;
    } else if (hint.kind != ExportOptions::Hint::Kind::none) {
        hint_ = new HelperText(tr(hint.text.c_str()), QString::fromStdString(hint.symbol),
                               hint.isWarning ? HelperText::Tone::warning : HelperText::Tone::quiet);
    }
    if (hint_ != nullptr) {
        hintSlot_->layout()->addWidget(hint_);
    }
    // A box layout gives a hidden widget neither room nor spacing, so no gap is left above the
    // buttons when there is no hint.
    hintSlot_->setVisible(hint_ != nullptr);
}

void AudioExportOptionsSidebar::pasteToFCP() {
    const auto payload = context_.pasteboardData(*model_, rows_);
    if (!payload || payload->empty()) {
        return;
    }
    const auto outcome = FCPPasteSequence(context_.paste).paste(*payload);
    if (outcome != FCPPasteSequence::Outcome::keysSent) {
        // The payload stays on the pasteboard, so the user can still paste by hand.
        exportLog().notice("paste: keys were not sent to the host");
    }
}

// Runs one export with a destination made for it alone. The old failure is cleared first, so a
// success leaves the message empty. A CaptionExportError shows its what() to the user and logs its
// detail(); other standard exceptions are logged and shown as a general sentence.
void AudioExportOptionsSidebar::runExport(const char* what, const std::function<void(ExportDestination&)>& action) {
    exportFailure_.clear();
    try {
        const auto destination = context_.makeDestination(this);
        action(*destination);
    } catch (const CaptionExportError& error) {
        exportLog().error(std::string(what) + ": " + error.detail());
        exportFailure_ = QString::fromStdString(error.what());
    } catch (const std::exception& error) {
        exportLog().error(std::string(what) + ": " + error.what());
        exportFailure_ = tr("The captions could not be exported.");
    }
    // The hint alone is redrawn, because the failure text plays no part in which buttons are
    // enabled.
    showHint();
}

void AudioExportOptionsSidebar::exportFCPXML() {
    // The language is asked for at the time of export, and parameterStore is dereferenced, so the
    // context must hold one.
    runExport("FCPXML export", [this](ExportDestination& destination) {
        CaptionExport::exportFCPXML(*model_, rows_, context_.language(), *context_.parameterStore, destination);
    });
}

void AudioExportOptionsSidebar::exportSRT() {
    runExport("SRT export", [this](ExportDestination& destination) {
        CaptionExport::exportSRT(*model_, rows_, context_.language(), destination);
    });
}

bool AudioExportOptionsSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == paste_) {
        if (event->type() == QEvent::Show) {
            startAccessibilityWatch();
        } else if (event->type() == QEvent::Hide) {
            stopAccessibilityWatch();
        }
    }
    // The events are only observed: they are passed on, so the button still handles its own
    // showing and hiding.
    return QWidget::eventFilter(watched, event);
}

// Tests the trust at once on each Show, replacing the value given to the constructor, and starts
// the timer only when trust is lacking and none runs yet. Once trust is found the timer ends, so a
// later withdrawal is picked up when the button is next shown.
void AudioExportOptionsSidebar::startAccessibilityWatch() {
    // The test never asks the system to prompt; the hint's link leads the user to the settings.
    hasAccessibility_ = context_.isAccessibilityTrusted();
    refresh();
    if (hasAccessibility_ || accessibilityTimer_ != nullptr) {
        return;
    }
    accessibilityTimer_ = new QTimer(this);
    accessibilityTimer_->setInterval(kAccessibilityPollMs);
    connect(accessibilityTimer_, &QTimer::timeout, this, [this] { pollAccessibility(); });
    accessibilityTimer_->start();
}

void AudioExportOptionsSidebar::stopAccessibilityWatch() {
    if (accessibilityTimer_ != nullptr) {
        accessibilityTimer_->deleteLater();
        // Cleared at once although deletion is deferred, so isWatchingAccessibility() is right
        // immediately and a following start makes a fresh timer.
        accessibilityTimer_ = nullptr;
    }
}

void AudioExportOptionsSidebar::pollAccessibility() {
    const bool trusted = context_.isAccessibilityTrusted();
    // The result is applied on a later turn of the main loop, never inside the timer's tick.
    QTimer::singleShot(0, this, [this, trusted] {
        hasAccessibility_ = trusted;
        if (trusted) {
            stopAccessibilityWatch();
        }
        refresh();
    });
}

}  // namespace vantrel
