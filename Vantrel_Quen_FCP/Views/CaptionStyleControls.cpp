/*
 * Builds a column of caption options and keeps it in step with the shared AudioModel. A control
 * writes its new value straight to an observable of the model; the observers set up in the
 * constructor then call refresh(), which copies model values back into the controls and picks the
 * sections to show. CaptionStyleControlsState decides whether the look differs from the defaults
 * it captured, so showEvent() has it capture them before refresh() asks. The template picker's
 * per-word filter has its own path, driven by the clips and the SRT import version.
 */
#include "Vantrel_Quen_FCP/Views/CaptionStyleControls.hpp"

#include "Platform/UI/FlowLayout.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CapsuleToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/LabeledSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/DimensionsPreview.hpp"
#include "Vantrel_Quen_FCP/Views/StyleObservation.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/CaptionTemplatePicker.hpp"
#include "Vantrel_Quen_FCP/Views/TextSettingsPanel.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/SubtitleStylePanel.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr double kTitle3FontSize = 15;
constexpr int kTitlePreviewHeight = 100;
constexpr int kTemplatePickerHeight = 260;
constexpr int kSubtitleControlsWidth = 190;

// HexArgb keeps the alpha in the style sheet colour. The default form of QColor::name() is
// #RRGGBB, which would drop it and draw an opaque line. The frame is returned without a parent;
// the layout it is added to supplies one.
QWidget* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1; border: none").arg(Palette::white(0.1).name(QColor::HexArgb)));
    return line;
}

// "Make Default" and the Reset buttons: symbol and title at 10 points on a capsule-shaped target.
QAbstractButton* smallButton(const QString& title, const QString& symbol, const QColor& colour, QMargins padding) {
    auto* button = new SymbolTextButton(SymbolText{symbol, 10, title, Palette::systemFont(10), colour}, padding);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Used when the model is the source of the change. Without the blocker, setChecked() would emit
// toggled and the handler connected in makeToggles() would write the value back into the model in
// the middle of a refresh. The button still repaints, because that does not go through the signal.
void setCheckedQuietly(QAbstractButton* button, bool checked) {
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

}  // namespace

// state_ is built from the member context_, as the parameter has already been moved from. Members
// are initialised in declaration order, so context_ must stay declared before state_ in the class.
// Both defaults pointers are dereferenced here and have to be set.
CaptionStyleControls::CaptionStyleControls(std::shared_ptr<AudioModel> model, ExportViewsContext context,
                                           QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      context_(std::move(context)),
      state_(*context_.textStyleDefaults, *context_.captionStyleDefaults) {
    // All sections are built first, whatever the caption type, because refresh() uses their
    // widgets without null checks. Putting them in this layout also gives them a parent;
    // setVisible(true) on a widget without one would open it as a separate window.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    titleSection_ = makeTitlePreview();
    stack->addWidget(titleSection_);
    stack->addWidget(makeWordsRow());
    cea608Note_ = new HelperText(tr("CEA-608 splits lines longer than 32 characters"), "info.circle");
    stack->addWidget(cea608Note_);
    stack->addWidget(makeToggles());
    stack->addWidget(makeDefaultsRow());
    templateSection_ = makeTemplateSection();
    // The one item with a vertical stretch besides the fixed order above: the template list takes
    // the spare height while titles are chosen and gives it up when hidden.
    stack->addWidget(templateSection_, 1);
    subtitleSection_ = makeSubtitleSection();
    stack->addWidget(subtitleSection_);

    // The generic parameter lets one lambda serve observables of different value types. The value
    // passed in is ignored, since refresh() reads everything again from the model.
    const auto refreshLater = [this](const auto&) { refresh(); };
    observeValue(this, model_->captionImportType, refreshLater);
    observeValue(this, model_->captionFormat, refreshLater);
    observeCaptionStyle(this, *model_, [this] { refresh(); });
    // The text panel's values take part in the comparison with the saved look.
    observeTextStyle(this, *model_, [this] { refresh(); });
    // Session values belong to the parameter store, not the model, so they need their own observer
    // to keep the subtitle Reset button's visibility right.
    observeValue(this, context_.parameterStore->sessionValues, refreshLater);
    // refresh() does not touch the picker's filter, so whatever can change the answer of
    // hidesPerWordTemplates() has to be observed here. The picker already received the starting
    // answer in its constructor.
    const auto checkSRT = [this](const auto&) { picker_->setHidePerWord(hidesPerWordTemplates()); };
    observeValue(this, model_->editSelectedClips, checkSRT);
    observeValue(this, model_->audioClips, checkSRT);
    observeValue(this, model_->srtImportVersion, checkSRT);
    // Brings the freshly made widgets to the model's state: until now the toggles have not been
    // given their values and no section has been hidden.
    refresh();
}

void CaptionStyleControls::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The order matters: refresh() decides through hasStyleChanges() whether Reset is shown, and
    // that should be judged against the defaults just captured, not those from the previous time
    // on screen.
    state_.captureDefaults();
    refresh();
}

QWidget* CaptionStyleControls::makeTitlePreview() {
    auto* section = new QWidget;
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // The two halves sit in a widget of their own because a fixed height can be set on a widget
    // but not on a layout. The note below stays outside the box, yet inside the section, so it is
    // hidden together with the preview.
    auto* box = new QWidget;
    box->setFixedHeight(kTitlePreviewHeight);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Equal stretch gives each half (W - 12) / 2.
    row->addWidget(new TextSettingsPanel(model_, *context_.fontFavorites), 1);
    row->addWidget(new DimensionsPreview(model_), 1);
    stack->addWidget(box);
    stack->addWidget(new HelperText(
        tr("Preview assumes a center-aligned template. Position may differ with off-center templates."), "info.circle"));
    return section;
}

QWidget* CaptionStyleControls::makeWordsRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The slider starts at the model's current value, and later changes made elsewhere reach it
    // through setValue() in refresh().
    maxWords_ = new LabeledSlider({tr("Max Words"), 68, {1, 10}, 1.0, "", Palette::secondary(), 16},
                                  model_->maxWordsPerLine.get());
    maxWords_->setContentsMargins(0, 0, 6, 0);
    connect(maxWords_, &LabeledSlider::valueChanged, this, [this](double value) { model_->maxWordsPerLine = value; });
    layout->addWidget(maxWords_, 1);
    // The pills and their caption share a nested layout without stretch, so they keep their
    // natural width and the slider, with stretch 1, takes the rest of the row.
    auto* lines = new QHBoxLayout;
    lines->setSpacing(8);
    // Each pill pairs a translated text with an enum value. The callback receives the enum value,
    // so the model never depends on the wording or on a pill's position.
    lines_ = PillToggle::make<CaptionLineCount>(
        std::vector<std::pair<QString, CaptionLineCount>>{{tr("One"), CaptionLineCount::one},
                                                           {tr("Two"), CaptionLineCount::two}},
                                                model_->captionLines.get(),
                                                [this](const CaptionLineCount& count) { model_->captionLines = count; });
    lines->addWidget(lines_);
    lines->addWidget(makeTextLabel(tr("Lines"), Palette::systemFont(Palette::kCaptionFontSize), Palette::secondary(), row));
    layout->addLayout(lines);
    return row;
}

QWidget* CaptionStyleControls::makeToggles() {
    auto* area = new QWidget;
    auto* flow = new FlowLayout(6, 4, area);
    flow->setContentsMargins(0, 0, 0, 0);
    // Holds a pointer to an observable inside the model. It stays valid for the handlers below
    // because this widget shares ownership of the model through model_.
    struct Toggle {
        QString label;
        const char* symbol;
        Observable<bool>* value;
    };
    // The order is a contract with refresh(), which fills its values array by the same positions
    // and takes the last toggle to be Keep. A new entry needs a matching value at the same index
    // there, and has to go before Keep.
    const Toggle toggles[] = {
        {tr("ALL CAPS"), "textformat", &model_->allCaps},
        {tr("No Gaps"), "arrow.down.right.and.arrow.up.left", &model_->noGaps},
        {tr("Censor"), "exclamationmark.bubble.fill", &model_->censorProfanity},
        {tr("Strip Punctuation"), "xmark.triangle.circle.square.fill", &model_->stripPunctuation},
        {tr("Keep"), "questionmark", &model_->keepQuestionMarks},
    };
    for (const auto& toggle : toggles) {
        auto* capsule = new CapsuleToggle(toggle.label, toggle.symbol, area);
        // Copied out of the loop variable because the table is a local array that is gone once
        // this method returns. The handler captures the pointer itself, and its assignment goes
        // through the pointer to the observable in the model.
        auto* value = toggle.value;
        connect(capsule, &QAbstractButton::toggled, this, [value](bool on) { *value = on; });
        flow->addWidget(capsule);
        toggles_.push_back(capsule);
    }
    return area;
}

QWidget* CaptionStyleControls::makeDefaultsRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    makeDefault_ = smallButton(tr("Make Default"), "star", Palette::accent(), QMargins(8, 4, 8, 4));
    // Saving the look as the default need not change any observed value, so no observer can be
    // relied on to update the Reset button; refresh() is called directly.
    connect(makeDefault_, &QAbstractButton::clicked, this, [this] {
        state_.makeDefault(*model_);
        refresh();
    });
    layout->addWidget(makeDefault_);
    layout->addStretch(1);
    reset_ = smallButton(tr("Reset"), "arrow.uturn.backward", Palette::secondary(), QMargins(8, 4, 8, 4));
    // No refresh() here: resetStyle() works on the model, and changes to the observed values come
    // back through the constructor's observers.
    connect(reset_, &QAbstractButton::clicked, this, [this] { state_.resetStyle(*model_); });
    layout->addWidget(reset_);
    return row;
}

QWidget* CaptionStyleControls::makeTemplateSection() {
    auto* section = new QWidget;
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(divider());
    // The removal callback captures its own shared pointer to the model rather than this, so it
    // does not depend on the panel. The filter flag is only the starting value; setHidePerWord()
    // updates it later.
    picker_ = new CaptionTemplatePicker(
        model_, context_.templatePicker, hidesPerWordTemplates(),
        [model = model_](const CaptionTemplate& entry) { model->removeCustomTemplate(entry.id); }, context_.http);
    // Together with the stretch below this is a floor, not a fixed size: the picker grows with the
    // window but asks for at least 260.
    picker_->setMinimumHeight(kTemplatePickerHeight);
    stack->addWidget(picker_, 1);
    return section;
}

QWidget* CaptionStyleControls::makeSubtitleSection() {
    auto* section = new QWidget;
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(divider());
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        makeTextLabel(tr("Subtitle Style"), Palette::systemFont(kTitle3FontSize), Palette::secondary(), section));
    header->addStretch(1);
    subtitleReset_ = smallButton(tr("Reset"), "arrow.uturn.backward", Palette::secondary(), {});
    // Acts on the parameter store alone, not on the model. When the session values change, the
    // observer on sessionValues runs refresh(), which hides this button once none are left for the
    // template.
    connect(subtitleReset_, &QAbstractButton::clicked, this,
            [this] { CaptionStyleControlsState::resetSubtitleStyle(*context_.parameterStore); });
    header->addWidget(subtitleReset_);
    stack->addLayout(header);
    // The panel uses the same template ID that refresh() passes to hasSessionValues(), so the
    // Reset button in the header answers for the values edited here.
    subtitlePanel_ = new SubtitleStylePanel(*context_.parameterStore, CaptionStyleControlsState::kSubtitleTemplateID,
                                            kSubtitleControlsWidth);
    stack->addWidget(subtitlePanel_, 1);
    return section;
}

bool CaptionStyleControls::hidesPerWordTemplates() const {
    // Captions from imported SRT cues carry no word timings.
    auto* store = context_.transcriptionStore;
    // Without a transcription store the answer is false and per-word templates stay on offer.
    // Otherwise a clip counts as imported when the store holds cues under its key.
    return store != nullptr && CaptionStyleControlsState::selectionHasImportedSRT(*model_, [store](const auto& clip) {
               return store->srtCueStore.contains(TranscriptionStore::ClipKey::of(clip));
           });
}

// Copies the model into the controls and sets visibility; it stores nothing itself, so it can run
// as often as observers ask.
void CaptionStyleControls::refresh() {
    // The type picks the sections: title shows the preview and the templates, subtitles shows the
    // style panel, and caption shows at most the note. With caption and a format other than
    // CEA-608, all four are hidden.
    const auto type = model_->captionImportType.get();
    titleSection_->setVisible(type == CaptionImportType::title);
    cea608Note_->setVisible(type == CaptionImportType::caption && model_->captionFormat.get() == CaptionFormat::cea608);
    templateSection_->setVisible(type == CaptionImportType::title);
    subtitleSection_->setVisible(type == CaptionImportType::subtitles);
    subtitleReset_->setVisible(context_.parameterStore->hasSessionValues(CaptionStyleControlsState::kSubtitleTemplateID));

    maxWords_->setValue(model_->maxWordsPerLine.get());
    lines_->setSelection(model_->captionLines.get());
    // Must list the values in the order of the table in makeToggles(), since the loop pairs them
    // with toggles_ by index. A toggle without a value here would read past the end of the array.
    const bool values[] = {model_->allCaps.get(), model_->noGaps.get(), model_->censorProfanity.get(),
                           model_->stripPunctuation.get(), model_->keepQuestionMarks.get()};
    for (std::size_t i = 0; i < toggles_.size(); ++i) {
        setCheckedQuietly(toggles_[i], values[i]);
    }
    // Keep applies only while punctuation is stripped; its value stays for when it is on again.
    toggles_.back()->setEnabled(model_->stripPunctuation.get());
    // Reset is on screen only while the model differs from the captured look, so it also
    // disappears when the user puts the values back by hand.
    reset_->setVisible(state_.hasStyleChanges(*model_));
}

}  // namespace vantrel
