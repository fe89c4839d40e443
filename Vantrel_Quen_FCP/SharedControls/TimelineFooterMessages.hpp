#pragma once

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <QWidget>

#include <vector>

namespace vantrel {

class HelperText;

// The footer under the timeline's clips: on the left, which audio enhancements of the listed clips
// captions do not apply (an empty slot of the same height when none), on the right how to select
// clips by dragging. Main thread.
class TimelineFooterMessages : public QWidget {
public:
    explicit TimelineFooterMessages(QWidget* parent = nullptr);

    void setClips(const std::vector<FCPXMLParser::AudioClip>& clips);

    HelperText* adjustmentsMessage() const { return adjustments_; }
    HelperText* dragHint() const { return dragHint_; }

private:
    HelperText* adjustments_;
    HelperText* dragHint_;
};

}  // namespace vantrel
