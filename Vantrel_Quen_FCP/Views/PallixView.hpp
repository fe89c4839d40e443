#pragma once

#include "Vantrel_Quen_FCP/Audio/Analysis/PallixTab.hpp"
#include "Vantrel_Quen_FCP/Model/AudioSetupState.hpp"
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"

#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vantrel {

class AudioModel;
class AudioPlayer;
class ClipCountDisplay;
class ClipSelectionToolbar;
class HelperText;
class PrimaryButton;
class ProjectTimelineBox;
class TimelineFooterMessages;

// The analysis tab: a dropped project's clips on the timeline with its spectrogram lane, the clips
// picked with the toolbar or on the timeline analysed into one spectrogram without a button, the
// Publish button that makes it a source the shader plug-in reads, and the list of published sources
// with rename and delete. Its pick is the tool model's own for this tab. Rules: PallixTab. Main
// thread; the tab's player stops when the tab goes.
class PallixView : public QWidget {
public:
    PallixView(std::shared_ptr<AudioModel> model, ProjectImport::PendingRepublishClips pendingRepublishClips,
               std::shared_ptr<PallixTab> tab = PallixTab::create(), QWidget* parent = nullptr);
    ~PallixView() override;

    PallixTab& tab() { return *tab_; }
    AudioSetupState& dropState() { return state_; }
    ProjectTimelineBox* box() const { return box_; }
    QAbstractButton* publishButton() const;
    QLabel* title() const { return title_; }
    HelperText* warning() const { return warning_; }
    ClipSelectionToolbar* toolbar() const { return toolbar_; }
    // The rows of published sources, by source id.
    std::vector<QWidget*> sourceRows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshPublish();
    void rebuildSources();
    std::vector<FCPXMLParser::AudioClip> analysisClips() const;

    std::shared_ptr<AudioModel> model_;
    std::shared_ptr<PallixTab> tab_;
    std::shared_ptr<AudioPlayer> player_;
    AudioSetupState state_;
    QLabel* title_;
    ClipSelectionToolbar* toolbar_;
    ProjectTimelineBox* box_;
    TimelineFooterMessages* footer_;
    ClipCountDisplay* counter_;
    PrimaryButton* publish_ = nullptr;
    QVBoxLayout* publishColumn_;
    HelperText* warning_ = nullptr;
    QWidget* sourcesPanel_;
    QVBoxLayout* sourcesLayout_;
    bool shownOnce_ = false;
};

}  // namespace vantrel
