#pragma once

#include "Vantrel_Quen_FCP/Model/CaptionStyleControlsState.hpp"
#include "Vantrel_Quen_FCP/Views/ExportViewsContext.hpp"

#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;

namespace vantrel {

class AudioModel;
class CaptionTemplatePicker;
class CapsuleToggle;
class LabeledSlider;
class PillToggle;
class SubtitleStylePanel;

// The lower half of the export options: how words become captions (words per line, one or two
// lines, upper case, no gaps, censoring, punctuation), "Make Default" and "Reset" for the whole look,
// and per caption type the title preview with the text settings and the template picker (titles),
// the Subtitle title's style panel (subtitles) or the CEA-608 line note. Every control writes
// straight into the model; the rules are CaptionStyleControlsState's. Each time the controls come
// on screen they take the saved defaults as the look Reset returns to. Main thread.
class CaptionStyleControls : public QWidget {
public:
    CaptionStyleControls(std::shared_ptr<AudioModel> model, ExportViewsContext context, QWidget* parent = nullptr);

    const CaptionStyleControlsState& state() const { return state_; }
    LabeledSlider* maxWordsSlider() const { return maxWords_; }
    PillToggle* linesPills() const { return lines_; }
    // The five toggles in order: ALL CAPS, No Gaps, Censor, Strip Punctuation, Keep.
    const std::vector<CapsuleToggle*>& toggles() const { return toggles_; }
    QAbstractButton* makeDefaultButton() const { return makeDefault_; }
    QAbstractButton* resetButton() const { return reset_; }
    QAbstractButton* subtitleResetButton() const { return subtitleReset_; }
    QWidget* titlePreview() const { return titleSection_; }
    QWidget* cea608Note() const { return cea608Note_; }
    QWidget* templateSection() const { return templateSection_; }
    QWidget* subtitleSection() const { return subtitleSection_; }
    SubtitleStylePanel* subtitlePanel() const { return subtitlePanel_; }
    CaptionTemplatePicker* templatePicker() const { return picker_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeTitlePreview();
    QWidget* makeWordsRow();
    QWidget* makeToggles();
    QWidget* makeDefaultsRow();
    QWidget* makeTemplateSection();
    QWidget* makeSubtitleSection();
    void refresh();
    // Per-word templates need word timings, which clips with imported SRT cues do not have.
    bool hidesPerWordTemplates() const;

    std::shared_ptr<AudioModel> model_;
    ExportViewsContext context_;
    CaptionStyleControlsState state_;
    QWidget* titleSection_;
    LabeledSlider* maxWords_ = nullptr;
    PillToggle* lines_ = nullptr;
    QWidget* cea608Note_;
    std::vector<CapsuleToggle*> toggles_;
    QAbstractButton* makeDefault_ = nullptr;
    QAbstractButton* reset_ = nullptr;
    QWidget* templateSection_;
    CaptionTemplatePicker* picker_ = nullptr;
    QWidget* subtitleSection_;
    QAbstractButton* subtitleReset_ = nullptr;
    SubtitleStylePanel* subtitlePanel_ = nullptr;
};

}  // namespace vantrel
