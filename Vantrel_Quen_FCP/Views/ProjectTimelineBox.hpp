#pragma once

#include "Vantrel_Quen_FCP/Model/AudioSetupState.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDropZoneView.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisView.hpp"

#include <QColor>

#include <memory>
#include <string>

class QVBoxLayout;

namespace vantrel {

// The box a tool shows its project in and takes dropped projects on: while there are no clips, the
// empty state of the last drop (symbol and text in the drop state's colour, dashed border); with
// clips, the timeline. A new load identity (each accepted drop) gives a new timeline, so its zoom
// starts over. Under a hovering drag the content is blurred. The owner decides the border's colour
// and everything the timeline shows. Main thread.
class ProjectTimelineBox : public FCPDropZoneView {
public:
    explicit ProjectTimelineBox(QWidget* parent = nullptr);

    // The timeline's selection and loading reports, handed on to the owner.
    std::function<void(std::int64_t index, bool selected)> onSetClipSelected;
    std::function<void(const std::set<std::int64_t>&)> onLoadingChanged;

    // `empty` is what the area says while it shows no clips.
    void display(const TimelineAxisView::Inputs& inputs, AudioSetupState::EmptyState empty, bool isTargeted,
                 const std::string& loadID, const QColor& border);
    // Null while there are no clips.
    TimelineAxisView* timeline() const { return timeline_; }

    static QColor toneColor(AudioSetupState::Tone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    TimelineAxisView* timeline_ = nullptr;
    std::string loadID_;
    bool hasClips_ = false;
    AudioSetupState::EmptyState empty_ = AudioSetupState::emptyState(AudioSetupState::DropState::idle);
    bool isTargeted_ = false;
    QColor border_;
};

}  // namespace vantrel
