#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace vantrel {

// A clip that has no transcript yet, in the Edit stage's list of untranscribed clips: a dot in the
// clip's tint, its name, "Import SRT" and "Transcribe". The row highlights while the pointer is
// over it, and tells the owner, so the same clip can pulse on the timeline. Main thread.
class UntranscribedClipRow : public QWidget {
public:
    UntranscribedClipRow(const QString& clipName, bool isCompound, std::function<void()> onTranscribe,
                         std::function<void()> onImportSRT, std::function<void(bool hovered)> onHover,
                         QWidget* parent = nullptr);

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    QAbstractButton* transcribeButton() const { return transcribe_; }
    QAbstractButton* importButton() const { return import_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor tint_;
    std::function<void(bool)> onHover_;
    bool highlighted_ = false;
    QAbstractButton* transcribe_;
    QAbstractButton* import_ = nullptr;
};

}  // namespace vantrel
