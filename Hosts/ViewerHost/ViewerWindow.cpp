/*
 * Joins the session to the canvas, time bar and inspector, and turns input into render requests.
 * Scrubbing, stepping, undo and redo call renderNow directly, while parameter changes go through
 * scheduleRender, which merges them. renderNow hands the session's time to a ViewerFrameRenderer,
 * whose result is posted back to the window's thread and lands in showRendered, which updates the
 * canvas, the inspector values and the buttons. The serials of requests and results track what has
 * been asked for and what has been shown.
 */
#include "Hosts/ViewerHost/ViewerWindow.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Hosts/ViewerHost/ViewerCanvas.hpp"
#include "Hosts/ViewerHost/ViewerInspector.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerTimeBar.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/UI/Palette.hpp"

#include <algorithm>

namespace vantrel {

ViewerWindow::ViewerWindow(std::unique_ptr<ViewerSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
    setObjectName("ViewerWindow");
    setWindowTitle(tr("%1 — Vantrel Viewer").arg(QString::fromStdString(session_->displayName())));

    auto* toolbar = new QWidget(this);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(12, 6, 12, 0);
    undoButton_ = new QToolButton(toolbar);
    undoButton_->setText(tr("Undo"));
    redoButton_ = new QToolButton(toolbar);
    redoButton_->setText(tr("Redo"));
    status_ = new QLabel(toolbar);
    status_->setStyleSheet("color: #9a9a9a;");
    const QString name = QString::fromStdString(session_->displayName());
    status_->setText(session_->onScreenControl() ? tr("On-screen controls of %1: drawn over the frame").arg(name)
                                                 : tr("On-screen controls: %1 offers none yet").arg(name));
    zoomMenu_ = new QComboBox(toolbar);
    // The item data carries the percentage; 0 stands for Fit and becomes an empty optional in the
    // handler below.
    zoomMenu_->addItem(tr("Fit"), 0.0);
    for (int percent : {25, 50, 100, 200, 400}) zoomMenu_->addItem(tr("%1%").arg(percent), double(percent));
    toolbarLayout->addWidget(undoButton_);
    toolbarLayout->addWidget(redoButton_);
    toolbarLayout->addSpacing(12);
    toolbarLayout->addWidget(zoomMenu_);
    toolbarLayout->addSpacing(12);
    toolbarLayout->addWidget(status_, 1);

    canvas_ = new ViewerCanvas(*session_, this);
    timeBar_ = new ViewerTimeBar(session_->frameCount(), session_->frameRate(), this);
    inspector_ = new ViewerInspector(*session_, this);

    auto* viewerColumn = new QVBoxLayout();
    viewerColumn->setContentsMargins(0, 0, 0, 0);
    viewerColumn->setSpacing(0);
    viewerColumn->addWidget(toolbar);
    viewerColumn->addWidget(canvas_, 1);
    viewerColumn->addWidget(timeBar_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(viewerColumn, 1);
    auto* divider = new QWidget(this);
    divider->setFixedWidth(1);
    divider->setStyleSheet("background: #3a3a3a;");
    layout->addWidget(divider);
    layout->addWidget(inspector_);

    connect(undoButton_, &QToolButton::clicked, this, &ViewerWindow::undo);
    connect(redoButton_, &QToolButton::clicked, this, &ViewerWindow::redo);
    auto* undoShortcut = new QShortcut(QKeySequence::Undo, this);
    connect(undoShortcut, &QShortcut::activated, this, &ViewerWindow::undo);
    auto* redoShortcut = new QShortcut(QKeySequence::Redo, this);
    connect(redoShortcut, &QShortcut::activated, this, &ViewerWindow::redo);
    auto* playShortcut = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(playShortcut, &QShortcut::activated, this, [this] { timeBar_->setPlaying(!timeBar_->playing()); });
    connect(zoomMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const double percent = zoomMenu_->itemData(index).toDouble();
        canvas_->setZoomPercent(percent > 0 ? std::optional<double>(percent) : std::nullopt);
    });
    connect(timeBar_, &ViewerTimeBar::frameScrubbed, this, &ViewerWindow::setFrame);
    connect(canvas_, &ViewerCanvas::controlEventHandled, this, [this] {
        // Writes inside a control's open action reach the store at once but are reported only when
        // the action closes; the frame follows them event by event.
        if (session_->parameters().actionOpen()) scheduleRender();
    });
    // Steps past either end are harmless, because the session clamps the frame.
    connect(canvas_, &ViewerCanvas::stepRequested, this, [this](int frames) { setFrame(session_->frame() + frames); });
    session_->setChangeListener([this](const std::vector<FxParameterID>&) { scheduleRender(); });

    // Single shot, and it looks again at framePending when it fires: a render that finishes within
    // the delay never brings up the preparing state.
    preparingTimer_ = new QTimer(this);
    preparingTimer_->setSingleShot(true);
    connect(preparingTimer_, &QTimer::timeout, this, [this] { canvas_->setPreparing(framePending()); });
    // Results arrive on the renderer's thread; the window takes them on its own, and a result that
    // comes while the window goes is dropped with the window's events.
    renderer_ = std::make_unique<ViewerFrameRenderer>(
        [session = session_.get()](FxTime time) { return session->renderFrame(time); },
        [this](ViewerFrameRenderer::Result result) {
            // Queued, so showRendered runs from the window's event loop and may touch widgets. The
            // result is moved into the event and does not depend on the renderer keeping it.
            QMetaObject::invokeMethod(
                this, [this, result = std::move(result)] { showRendered(result); }, Qt::QueuedConnection);
        });

    resize(1320, 720);
    // Undo and Redo say what the history holds before the first frame is in, however long it takes.
    updateUndoButtons();
    // Comes last because it uses both renderer_ and preparingTimer_.
    renderNow();
}

ViewerWindow::~ViewerWindow() {
    // The session goes with the window; nothing may call back into it while the widgets go, and the
    // render in hand finishes before the session does.
    session_->setChangeListener(nullptr);
    // The renderer's callback captures the raw session pointer and this, so it has to be gone
    // before the members are destroyed.
    renderer_.reset();
}

// Results reach the window as queued events, so waiting must run the event loop; blocking this
// thread would hold back the very frame awaited. Other events, such as input and timers, are
// handled meanwhile, so state may have changed on return. False means the timeout passed with a
// frame still outstanding.
bool ViewerWindow::waitForFrame(std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (framePending() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !framePending();
}

void ViewerWindow::setFrame(int frame) {
    session_->setFrame(frame);
    // Reads the frame back from the session, so the bar shows the clamped one. The request that
    // follows is made even if the playhead did not move.
    timeBar_->setFrame(session_->frame());
    renderNow();
}

void ViewerWindow::undo() {
    // If the undo has already reported its changes through the listener, a render is scheduled as
    // well; renderNow clears renderPending_, so the scheduled one does nothing.
    if (session_->undo()) renderNow();
    updateUndoButtons();
}

void ViewerWindow::redo() {
    if (session_->redo()) renderNow();
    updateUndoButtons();
}

// Merges a burst of changes into one request: three calls before the event loop turns start one
// zero-delay timer, and the render uses the values as they stand when it fires. The buttons are
// updated at once, on each call.
void ViewerWindow::scheduleRender() {
    updateUndoButtons();
    if (renderPending_) return;
    renderPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // An undo or a scrub may have rendered since the timer was set and cleared the flag.
        if (renderPending_) renderNow();
    });
}

void ViewerWindow::renderNow() {
    renderPending_ = false;
    requestedSerial_ = renderer_->request(session_->time());
    // Starting a running QTimer restarts it, so a steady stream of requests during a scrub would
    // keep pushing the preparing state back. The delay therefore counts from the first request,
    // and is not started again once the state shows.
    if (!preparingTimer_->isActive() && !canvas_->preparing()) preparingTimer_->start(kPreparingDelay);
}

void ViewerWindow::showRendered(const ViewerFrameRenderer::Result& result) {
    // Never moves backwards: with 7 already shown, a result numbered 6 leaves it at 7.
    shownSerial_ = std::max(shownSerial_, result.serial);
    if (result.frame) {
        canvas_->showFrame(*result.frame);
    } else {
        Logger("Vantrel.Viewer", "render").error(result.errorMessage + " " + result.errorDetail);
        canvas_->showError(QString::fromStdString(result.errorMessage));
    }
    // Counts failed renders too, so it is the number of results received.
    ++renderCount_;
    // With a newer request still outstanding, the timer or the preparing state carries on until
    // its result is in.
    if (!framePending()) {
        preparingTimer_->stop();
        canvas_->setPreparing(false);
    }
    // The values are refreshed when a result arrives and not when it is requested, and also after
    // a failed render.
    inspector_->refreshValues();
    updateUndoButtons();
}

void ViewerWindow::updateUndoButtons() {
    undoButton_->setEnabled(session_->parameters().undoStepCount() > 0);
    redoButton_->setEnabled(session_->parameters().redoStepCount() > 0);
}

}  // namespace vantrel
