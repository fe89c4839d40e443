#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;
class QProgressBar;

namespace vantrel {

// What covers the caption tool while a transcription runs: a translucent layer over everything
// that takes every click, the spinning logo, the phase, and while the run reports a fraction a
// progress bar with the whole percentage and the remaining time, then "Cancel". The root view
// shows it exactly while the coordinator is processing and sets its values from the coordinator.
// Rules: ProcessingOverlayRules. Main thread.
class ProcessingOverlay : public QWidget {
public:
    explicit ProcessingOverlay(QWidget* parent = nullptr);

    void setValues(const std::string& statusLabel, std::optional<double> progress,
                   const std::optional<std::string>& estimatedTimeRemaining);
    std::function<void()> onCancel;

    QLabel* phaseText() const { return phase_; }
    QProgressBar* progressBar() const { return bar_; }
    QLabel* percentText() const { return percent_; }
    QLabel* remainingText() const { return remaining_; }
    QAbstractButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* phase_;
    QWidget* progressRow_;
    QProgressBar* bar_;
    QLabel* percent_;
    QLabel* remaining_;
    QAbstractButton* cancel_;
};

}  // namespace vantrel
