#pragma once

#include <QWidget>

#include <memory>

namespace vantrel {

class AudioModel;

// The small picture beside the caption text settings: the export frame fitted into the view, with
// a sample caption drawn in the model's font, size, colour, width and position, so the user can
// judge the look before exporting. It changes nothing; DimensionsPreviewLayout computes what it
// draws. Redrawn whenever a value it shows changes. Main thread.
class DimensionsPreview : public QWidget {
public:
    explicit DimensionsPreview(std::shared_ptr<AudioModel> model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<AudioModel> model_;
};

}  // namespace vantrel
