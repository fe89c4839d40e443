#pragma once

#include <memory>

#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

namespace vantrel {

class ViewerCanvas;
class ViewerInspector;
class ViewerSession;
class ViewerTimeBar;

// The viewer host's window: a toolbar with undo and redo, the viewer canvas, the playhead bar
// below it and the inspector on the right. It renders the frame at the playhead whenever the
// playhead moves or a parameter changes (a change renders once the event that made it is over, so
// a drag that writes many times renders once per event). Main thread.
class ViewerWindow : public QWidget {
    Q_OBJECT
public:
    explicit ViewerWindow(std::unique_ptr<ViewerSession> session, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    ViewerSession& session() { return *session_; }
    ViewerCanvas* canvas() const { return canvas_; }
    ViewerTimeBar* timeBar() const { return timeBar_; }
    ViewerInspector* inspector() const { return inspector_; }
    QToolButton* undoButton() const { return undoButton_; }
    QToolButton* redoButton() const { return redoButton_; }
    // Fit, or a zoom in percent.
    QComboBox* zoomMenu() const { return zoomMenu_; }
    // How many frames were rendered, for tests that check a change rendered.
    int renderCount() const { return renderCount_; }

    void setFrame(int frame);
    void undo();
    void redo();
    // Renders the frame at the playhead now.
    void renderNow();

private:
    void scheduleRender();
    void updateUndoButtons();

    std::unique_ptr<ViewerSession> session_;
    ViewerCanvas* canvas_ = nullptr;
    ViewerTimeBar* timeBar_ = nullptr;
    ViewerInspector* inspector_ = nullptr;
    QToolButton* undoButton_ = nullptr;
    QToolButton* redoButton_ = nullptr;
    QLabel* status_ = nullptr;
    QComboBox* zoomMenu_ = nullptr;
    bool renderPending_ = false;
    int renderCount_ = 0;
};

}  // namespace vantrel
