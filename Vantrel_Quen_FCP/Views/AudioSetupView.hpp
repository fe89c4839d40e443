#pragma once

#include "Platform/UI/ElidedLabel.hpp"
#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioPlayer.hpp"
#include "Vantrel_Quen_FCP/Model/AudioSetupState.hpp"
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class AudioModel;
class AudioModelManager;
class AudioLanguagePickerView;
class AudioModelPickerView;
class AudioTermsView;
class ClipCountDisplay;
class ProcessSelectedButton;
class ProjectTimelineBox;
class TimelineAxisView;
class ClipSelectionToolbar;
class FCPDropZoneView;

// The caption tool's Setup stage: the project's name and the clip selection toolbar, the drop and
// timeline area with its counter, the speech model, language and terms panels, and the Process,
// Process Selected and Import SRT buttons. Dropping a project replaces the model's project; a
// refused drop clears it and says why in the area. Its rules are AudioSetupState's.
//
// A notice line under the buttons says why the last SRT file was not imported or why the last
// run failed, whichever came last; its line stays reserved while empty, so the buttons never move.
//
// `isProcessing` and `processingFailure` belong to the processing coordinator and must outlive the
// view. Main thread.
class AudioSetupView : public QWidget {
public:
    AudioSetupView(std::shared_ptr<AudioModel> model, std::shared_ptr<AudioModelManager> manager,
                   Observable<bool>& isProcessing, Observable<std::optional<std::string>>& processingFailure,
                   std::function<void(bool replaceAll)> onProcess,
                   ProjectImport::PendingRepublishClips pendingRepublishClips, QWidget* parent = nullptr);

    // The SRT file to import; the window's open panel unless replaced (tests).
    std::function<std::optional<std::filesystem::path>()> chooseSRTFile;

    AudioSetupState& state() { return state_; }
    ElidedLabel* title() const { return title_; }
    ClipSelectionToolbar* toolbar() const { return toolbar_; }
    FCPDropZoneView* dropZone() const { return dropZone_; }
    ClipCountDisplay* counter() const { return counter_; }
    QAbstractButton* processButton() const { return process_; }
    QAbstractButton* processSelectedButton() const;
    ProcessSelectedButton* processSelected() const { return processSelected_; }
    AudioModelPickerView* modelPicker() const { return modelPicker_; }
    AudioLanguagePickerView* languagePicker() const { return languagePicker_; }
    AudioTermsView* terms() const { return terms_; }
    QAbstractButton* importSRTButton() const { return importSRT_; }
    QLabel* noticeLine() const { return notice_; }
    // The project's clips on the timeline; null while there are none.
    TimelineAxisView* timeline() const;

private:
    void refresh();
    void refreshProcessButtons();
    void importSRT();
    void showNotice(const std::optional<std::string>& text);

    std::shared_ptr<AudioModel> model_;
    std::shared_ptr<AudioModelManager> manager_;
    Observable<bool>& isProcessing_;
    // The Setup tab's own clip player, behind the timeline's play buttons; stopped with the tab.
    std::shared_ptr<AudioPlayer> audioPlayer_ = AudioPlayer::create();
    AudioSetupState state_;
    ElidedLabel* title_;
    ClipSelectionToolbar* toolbar_;
    FCPDropZoneView* dropZone_;
    ClipCountDisplay* counter_;
    QAbstractButton* process_;
    ProcessSelectedButton* processSelected_;
    AudioModelPickerView* modelPicker_;
    AudioLanguagePickerView* languagePicker_;
    AudioTermsView* terms_;
    QAbstractButton* importSRT_;
    QLabel* notice_;
    ProjectTimelineBox* area_;
};

}  // namespace vantrel
