#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <QWidget>

#include "Hosts/ViewerHost/ViewerFrameRenderer.hpp"

class QComboBox;
class QLabel;
class QTimer;
class QToolButton;

namespace vantrel {

class ViewerCanvas;
class ViewerInspector;
class ViewerSession;
class ViewerTimeBar;

// The viewer host's window: a toolbar with undo and redo, the viewer canvas, the playhead bar
// below it and the inspector on the right. It renders the frame at the playhead whenever the
// playhead moves or a parameter changes (a change renders once the event that made it is over, so
// a drag that writes many times renders once per event). Frames are rendered off the main thread
// (ViewerFrameRenderer), so a shader that takes long to compile leaves the window answering; while
// a frame takes longer than a moment the canvas says that it is being prepared. Main thread.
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
    // How many rendered frames (or render failures) were shown, for tests that check a change rendered.
    int renderCount() const { return renderCount_; }
    // Whether a frame was asked for and has not been shown yet.
    bool framePending() const { return shownSerial_ < requestedSerial_; }
    // Runs the event loop until no frame is pending; false when `timeout` passed first.
    bool waitForFrame(std::chrono::milliseconds timeout);

    void setFrame(int frame);
    void undo();
    void redo();
    // Asks for the frame at the playhead now; it shows when rendered.
    void renderNow();

    // How long a frame may take before the canvas says it is being prepared.
    static constexpr std::chrono::milliseconds kPreparingDelay{250};

private:
    void scheduleRender();
    void updateUndoButtons();
    void showRendered(const ViewerFrameRenderer::Result& result);

    std::unique_ptr<ViewerSession> session_;
    ViewerCanvas* canvas_ = nullptr;
    ViewerTimeBar* timeBar_ = nullptr;
    ViewerInspector* inspector_ = nullptr;
    QToolButton* undoButton_ = nullptr;
    QToolButton* redoButton_ = nullptr;
    QLabel* status_ = nullptr;
    QComboBox* zoomMenu_ = nullptr;
    QTimer* preparingTimer_ = nullptr;
    bool renderPending_ = false;
    int renderCount_ = 0;
    std::uint64_t requestedSerial_ = 0;
    std::uint64_t shownSerial_ = 0;
    // Last, so it goes first: its thread renders with the session.
    std::unique_ptr<ViewerFrameRenderer> renderer_;
};

}  // namespace vantrel
