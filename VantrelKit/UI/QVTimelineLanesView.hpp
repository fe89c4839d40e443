#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "VantrelKit/QVTimelineLanesModel.hpp"

namespace vantrel {

class Popover;
class QVKeyposeEditor;

// The inspector's lanes: each shown lane as a row with its label, its keyposes as diamonds on a
// track across the clip, the intervals between them (a bar for a transition, a dashed line for a
// hold) and the playhead. A click on the track moves the playhead; dragging a keypose moves it in
// time; a click on a keypose or an interval opens the keypose popover (QVKeyposeEditor); a double
// click on the track adds a keypose; Delete removes the selected one. Opening, moving and closing
// the popover post the kit's static-values popover notifications with this view as object. Main
// thread.
class QVTimelineLanesView : public QWidget {
public:
    explicit QVTimelineLanesView(QWidget* parent = nullptr);
    ~QVTimelineLanesView() override;

    QVTimelineLanesModel& model() { return model_; }
    void setGraphTimeline(QVTimeline timeline);
    const QVTimeline& currentTimeline() const { return model_.timeline(); }
    void setPlayheadFraction(double fraction);
    void setClipDurationSeconds(double seconds) { clipDurationSeconds_ = seconds; }

    // The renderer of the inspector's mini viewer, for panels that read its values.
    void setMiniViewerDelegate(std::shared_ptr<QVMiniViewerRenderer> renderer) { miniViewerDelegate_ = std::move(renderer); }
    QVMiniViewerRenderer* miniViewerDelegate() const { return miniViewerDelegate_.get(); }

    // The user moved the playhead (clip fraction).
    std::function<void(double)> onScrub;

    // The open keypose popover's editor, or null.
    QVKeyposeEditor* keyposeEditor() const { return editor_; }
    // The fraction the open popover edits; the playhead's when none is open.
    double staticPopoverEditFraction() const;
    void openKeyposePopover(QVTimelineLanesModel::KeyposeRef keypose);
    void closeKeyposePopover();

    // The widget point of a keypose's diamond, for tests and guides.
    QPoint keyposePoint(std::size_t lane, std::size_t keypose) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scrubTo(double x);
    void postPopoverNotification(const char* name);

    QVTimelineLanesModel model_;
    double clipDurationSeconds_ = 0;
    std::shared_ptr<QVMiniViewerRenderer> miniViewerDelegate_;
    enum class Gesture { none, scrub, keypose };
    Gesture gesture_ = Gesture::none;
    bool keyposeMoved_ = false;
    QPoint pressPoint_;
    Popover* popover_ = nullptr;
    QWidget* popoverAnchor_ = nullptr;
    QVKeyposeEditor* editor_ = nullptr;
};

}  // namespace vantrel
