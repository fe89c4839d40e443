#pragma once

#include "Vantrel_Quen_FCP/Views/Templates/TemplateFileWell.hpp"

namespace vantrel {

// The update form's well for a replacement ".moti" file, 60 points high: a document symbol over
// "Drop new .moti" with a dashed edge, or an accent check mark with a solid edge once a file is
// chosen. It takes dropped ".moti" files and reports clicks (see TemplateFileWell). Main thread.
class MotiUpdateDropZone : public TemplateFileWell {
public:
    explicit MotiUpdateDropZone(QWidget* parent = nullptr);

    void setHasNewMoti(bool hasNewMoti) { setHasFile(hasNewMoti); }

protected:
    void paintContent(QPainter& painter) override;
};

}  // namespace vantrel
