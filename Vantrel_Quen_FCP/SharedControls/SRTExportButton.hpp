#pragma once

#include "Platform/UI/Popover.hpp"
#include "Platform/UI/SymbolTextButton.hpp"

#include <QPointer>

namespace vantrel {

// The "SRT" export button. While the captions overlap it refuses to act, greys out to 60 % and,
// while the pointer is over it, explains why in a popover under it; otherwise its label is in the
// warning colour with the tooltip "Export SRT". Disabled, it is drawn at 40 % of that. Main thread.
class SRTExportButton : public SymbolTextButton {
    Q_OBJECT
public:
    explicit SRTExportButton(QWidget* parent = nullptr);

    bool hasOverlaps() const { return hasOverlaps_; }
    void setHasOverlaps(bool hasOverlaps);
    // The explanation while it shows; nothing otherwise.
    Popover* overlapExplanation() const { return explanation_; }

signals:
    // A click while the captions do not overlap.
    void exportRequested();

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    bool hasOverlaps_ = false;
    bool isHovered_ = false;
    QPointer<Popover> explanation_;
};

}  // namespace vantrel
