#pragma once

#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vantrel {

class ActivitySpinner;
class DiffCountsBadge;

// One sentence of the AI transform preview: its checkbox, what changed (or the sentence while it
// waits, with "Working…" or its error), the change counts and a status mark. Main thread.
class AITransformPreviewRow : public QWidget {
public:
    explicit AITransformPreviewRow(std::function<void(bool include)> onInclude, QWidget* parent = nullptr);
    void show(const AITransformBatch::Item& item, bool isRunning);
    QCheckBox* checkbox() const { return checkbox_; }
    QLabel* beforeLine() const { return before_; }
    QLabel* afterLine() const { return after_; }
    QLabel* noteLine() const { return note_; }

private:
    QCheckBox* checkbox_;
    QLabel* before_;
    QLabel* after_;
    QLabel* note_;
    DiffCountsBadge* counts_;
    QLabel* status_;
    ActivitySpinner* spinner_;
};

// The AI rewrite preview over the tool: the instruction, every sentence of the batch grouped by
// clip as its answers come in, what each rewrite changed, ticks for what to keep, and Cancel or
// Apply. It changes nothing but the items' ticks; Apply and Cancel only call back (Escape cancels,
// Return applies while Apply is enabled). 640 points wide. Main thread; the batch outlives it or
// is shared with it.
class AITransformPreviewModal : public QWidget {
public:
    AITransformPreviewModal(std::shared_ptr<AITransformBatch> batch, std::function<void()> onApply,
                            std::function<void()> onDismiss, QWidget* parent = nullptr);

    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* summaryLabel() const { return summary_; }
    ActivitySpinner* headerSpinner() const { return spinner_; }
    const std::vector<AITransformPreviewRow*>& rows() const { return rows_; }
    // The block checkbox of each clip, in block order.
    const std::vector<QCheckBox*>& blockCheckboxes() const { return blockCheckboxes_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    std::shared_ptr<AITransformBatch> batch_;
    std::function<void()> onApply_;
    std::function<void()> onDismiss_;
    ActivitySpinner* spinner_;
    QLabel* summary_;
    QPushButton* apply_;
    QPushButton* cancel_;
    std::vector<AITransformPreviewRow*> rows_;  // one per item, in item order
    std::vector<QCheckBox*> blockCheckboxes_;
    std::vector<DiffCountsBadge*> blockCounts_;
};

}  // namespace vantrel
