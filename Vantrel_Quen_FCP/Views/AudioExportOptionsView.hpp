#pragma once

#include "Vantrel_Quen_FCP/Views/ExportViewsContext.hpp"

#include <QWidget>

#include <memory>

namespace vantrel {

class AudioModel;
class CaptionStyleControls;
class CaptionTypeSelector;
class ProjectSettingsHeader;

// The export options: the project settings row, the caption type selector and the caption style
// controls. Each time it comes on screen it takes the export frame from the project the first
// time, and registers the host's Subtitle title parameters. Main thread.
class AudioExportOptionsView : public QWidget {
public:
    AudioExportOptionsView(std::shared_ptr<AudioModel> model, ExportViewsContext context, QWidget* parent = nullptr);

    ProjectSettingsHeader* projectSettings() const { return header_; }
    CaptionTypeSelector* typeSelector() const { return selector_; }
    CaptionStyleControls* styleControls() const { return style_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<AudioModel> model_;
    ExportViewsContext context_;
    ProjectSettingsHeader* header_;
    CaptionTypeSelector* selector_;
    CaptionStyleControls* style_;
};

}  // namespace vantrel
