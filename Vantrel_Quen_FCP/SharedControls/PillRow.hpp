#pragma once

#include "Vantrel_Quen_FCP/SharedControlModels/QVChoiceModel.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;

namespace vantrel {

// The frame both pill toggles share: pills in a row on a capsule of white at 8 %, one pill per
// option, the selected one filled. Subclasses make the pills; the row owns the model and keeps the
// pills' looks in step with it. Main thread.
class PillRow : public QWidget {
public:
    const QVPillModel& model() const { return model_; }
    // The pills, in option order.
    const std::vector<QAbstractButton*>& pills() const { return pills_; }

protected:
    PillRow(std::unique_ptr<QVChoiceSelection> choices, std::vector<bool> disabled, int spacing, int padding,
            QWidget* parent);

    QVPillModel& mutableModel() { return model_; }
    // Adds the pill for the next option; its clicks choose that option.
    void addPill(QAbstractButton* pill);
    // Re-reads selection and disabled flags after the owner changed them.
    void refresh();
    void paintEvent(QPaintEvent* event) override;

private:
    QVPillModel model_;
    QHBoxLayout* layout_;
    std::vector<QAbstractButton*> pills_;
};

}  // namespace vantrel
