#include "Vantrel_Quen_FCP/Views/AudioSetupView.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/RoleColor.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PrimaryButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TimelineFooterMessages.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "Vantrel_Quen_FCP/Transcription/SRTImport.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/ClipCountDisplay.hpp"
#include "Vantrel_Quen_FCP/Views/ClipSelectionToolbar.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDropZoneView.hpp"
#include "Vantrel_Quen_FCP/Views/QtExportDestination.hpp"
#include "Vantrel_Quen_FCP/Views/AudioLanguagePickerView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioModelPickerView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioTermsView.hpp"
#include "Vantrel_Quen_FCP/Views/ProcessSelectedButton.hpp"

#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr double kTitle2FontSize = 17;

QColor toneColor(AudioSetupState::Tone tone) {
    switch (tone) {
        case AudioSetupState::Tone::accent:
            return Palette::accent();
        case AudioSetupState::Tone::warning:
            return QVStatusColors::warning();
        case AudioSetupState::Tone::error:
            return QVStatusColors::error();
        case AudioSetupState::Tone::secondary:
            break;
    }
    return Palette::secondary();
}

// The clips of the project in timeline order, as boxes in their role colours, the selected ones
// outlined. The full clip timeline (waveforms, lanes, selecting by clicking) comes with the
// timeline view; until then this strip shows what was dropped and what is selected.
class ClipStrip : public QWidget {
public:
    explicit ClipStrip(QWidget* parent = nullptr) : QWidget(parent) {}
    void setClips(std::vector<FCPXMLParser::AudioClip> clips, std::set<std::int64_t> selected) {
        clips_ = std::move(clips);
        selected_ = std::move(selected);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (clips_.empty()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double first = clips_.front().start;
        double last = clips_.front().end;
        for (const auto& clip : clips_) {
            first = std::min(first, clip.start);
            last = std::max(last, clip.end);
        }
        const QRectF lane = QRectF(rect()).adjusted(16, 0, -16, 0);
        const double span = std::max(last - first, 1e-6);
        const double boxHeight = 36;
        const double top = lane.center().y() - boxHeight / 2;
        painter.setFont(Palette::systemFont(Palette::kCaptionFontSize));
        for (std::size_t i = 0; i < clips_.size(); ++i) {
            const auto& clip = clips_[i];
            const auto colour = RoleColor::of(clip.role);
            QColor fill = QColor::fromRgbF(float(colour.red), float(colour.green), float(colour.blue));
            if (clip.isCompound) {
                fill = fill.lighter(130);
            }
            const double left = lane.left() + (clip.start - first) / span * lane.width();
            const double right = lane.left() + (clip.end - first) / span * lane.width();
            const QRectF box(left + 1, top, std::max(2.0, right - left - 2), boxHeight);
            const bool selected = selected_.contains(static_cast<std::int64_t>(i));
            painter.setBrush(selected ? fill.lighter(150) : fill);
            painter.setPen(selected ? QPen(Palette::accent(), 2) : QPen(Palette::white(0.15), 1));
            painter.drawRoundedRect(box, 4, 4);
            painter.setPen(Palette::primary());
            painter.drawText(box.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetrics(painter.font()).elidedText(QString::fromStdString(clip.name),
                                                                     Qt::ElideRight, int(box.width()) - 10));
        }
    }

private:
    std::vector<FCPXMLParser::AudioClip> clips_;
    std::set<std::int64_t> selected_;
};

}  // namespace

// The drop area: the empty state for the last drop while there are no clips, else the clips;
// a rounded border (dashed without clips) in the colour of the drop state; blurred under a drag.
class AudioSetupView::TimelineArea : public FCPDropZoneView {
public:
    explicit TimelineArea(QWidget* parent = nullptr) : FCPDropZoneView(parent), strip_(new ClipStrip(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(strip_);
        setMinimumHeight(120);
    }
    void display(const std::vector<FCPXMLParser::AudioClip>& clips, const std::set<std::int64_t>& selected,
              AudioSetupState::DropState state, bool isTargeted) {
        hasClips_ = !clips.empty();
        state_ = state;
        isTargeted_ = isTargeted;
        strip_->setVisible(hasClips_);
        strip_->setClips(clips, selected);
        // Blurred under a hovering drag; the effect is set only then, as effects nest badly.
        if (isTargeted && strip_->graphicsEffect() == nullptr) {
            auto* blur = new QGraphicsBlurEffect(strip_);
            blur->setBlurRadius(3);
            strip_->setGraphicsEffect(blur);
        } else if (!isTargeted) {
            strip_->setGraphicsEffect(nullptr);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF border = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QPen pen(toneColor(AudioSetupState::borderTone(isTargeted_, state_, hasClips_)), 1.5);
        if (!hasClips_) {
            pen.setStyle(Qt::DashLine);
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(border, 8, 8);
        if (hasClips_) {
            return;
        }
        const auto empty = AudioSetupState::emptyState(state_);
        const QColor colour = isTargeted_ ? Palette::accent() : toneColor(empty.tone);
        const QPointF centre = rect().center();
        Symbols::paint(painter, empty.symbol, QRectF(centre.x() - 16, centre.y() - 34, 32, 32), colour);
        painter.setPen(colour);
        painter.setFont(Palette::systemFont(Palette::kSystemFontSize, QFont::Medium));
        painter.drawText(QRectF(0, centre.y() + 6, width(), 24), Qt::AlignCenter, tr(empty.text.c_str()));
    }

private:
    ClipStrip* strip_;
    bool hasClips_ = false;
    AudioSetupState::DropState state_ = AudioSetupState::DropState::idle;
    bool isTargeted_ = false;
};

AudioSetupView::AudioSetupView(std::shared_ptr<AudioModel> model, std::shared_ptr<AudioModelManager> manager,
                               Observable<bool>& isProcessing, std::function<void(bool)> onProcess,
                               ProjectImport::PendingRepublishClips pendingRepublishClips, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), manager_(std::move(manager)), isProcessing_(isProcessing) {
    chooseSRTFile = [this] { return QtExportDestination(this).chooseSRTFile(); };
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // 1. The project's name and the clip selection toolbar.
    auto* header = new QHBoxLayout;
    title_ = new QLabel;
    title_->setFont(Palette::systemFont(kTitle2FontSize, QFont::DemiBold));
    header->addWidget(title_);
    header->addStretch(1);
    toolbar_ = new ClipSelectionToolbar(false, false);
    toolbar_->onSelect = [this](const std::set<std::int64_t>& chosen) { model_->selectedClips = chosen; };
    header->addWidget(toolbar_);
    stack->addLayout(header);

    // 2. The drop and timeline area, its footer messages and counter 6 points below.
    auto* areaColumn = new QVBoxLayout;
    areaColumn->setSpacing(6);
    area_ = new TimelineArea;
    dropZone_ = area_;
    area_->onDocument = [this, pendingRepublishClips](const XMLDocument& document) {
        state_.drop(*model_, document, pendingRepublishClips);
    };
    area_->onDenied = [this] { state_.deny(*model_); };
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
    stack->addLayout(settings, 1);

    // 4. Process, Process Selected and Import SRT.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    process_ = new PrimaryButton(tr("Process"), "sparkles.rectangle.stack.fill", 13);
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

    const auto refreshLater = [this](const auto&) { refresh(); };
    observeValue(this, model_->audioClips, refreshLater);
    observeValue(this, model_->selectedClips, refreshLater);
    observeValue(this, model_->loadingWaveformIndices, refreshLater);
    observeValue(this, model_->dropItems, refreshLater);
    observeValue(this, manager_->selectedModel, refreshLater);
    observeValue(this, manager_->downloadingModel, refreshLater);
    observeValue(this, isProcessing_, refreshLater);
    observeValue(this, state_.dropState, refreshLater);
    observeValue(this, state_.isTargeted, refreshLater);
    observeValue(this, model_->audioClips, [footer](const auto& clips) { footer->setClips(clips); });
    footer->setClips(model_->audioClips.get());
    refresh();
}

void AudioSetupView::refresh() {
    const auto& clips = model_->audioClips.get();
    const auto& items = model_->dropItems.get();
    title_->setVisible(!items.empty());
    title_->setText(items.empty() ? QString() : QString::fromStdString(items.front().name));
    // After a refused drop the title keeps its place but shows nothing (opacity 0).
    QPalette titleColours = title_->palette();
    titleColours.setColor(QPalette::WindowText,
                          state_.dropState.get() == AudioSetupState::DropState::denied ? QColor(Qt::transparent)
                                                                                        : Palette::primary());
    title_->setPalette(titleColours);
    toolbar_->setClips(clips);
    area_->display(clips, model_->selectedClips.get(), state_.dropState.get(), state_.isTargeted.get());
    counter_->setCounts(model_->selectedClips.get().size(), clips.size());
    const bool disabled =
        AudioSetupState::processDisabled(isProcessing_.get(), model_->selectedClips.get(),
                                         model_->loadingWaveformIndices.get(), manager_->selectedModel.get(),
                                         manager_->downloadingModel.get());
    process_->setEnabled(!disabled);
    processSelected_->button()->setEnabled(!disabled);
    importSRT_->setEnabled(!clips.empty());
    static_cast<SymbolTextButton*>(importSRT_)->setContentOpacity(clips.empty() ? 0.4 : 1.0);
}

QAbstractButton* AudioSetupView::processSelectedButton() const { return processSelected_->button(); }

void AudioSetupView::importSRT() {
    const auto cues = SRTImport::pickSRTFile(chooseSRTFile);
    if (!cues) {
        return;
    }
    SRTImport::importProjectSRT(*model_, TranscriptionStore::shared(), *cues);
    model_->stage = AudioModel::Stage::edit;
}

}  // namespace vantrel
