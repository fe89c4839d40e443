#pragma once

#include "Vantrel_Quen_FCP/Captions/FCPPasteSequence.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

// The small dashed panel " Drag to FCP" from which the user drags captions or titles onto the
// editing host's timeline. A press asks `nativeDataProvider` for the payload (none or empty: the
// press does nothing), runs the drag probe of the paste sequence and then starts a copy drag that
// carries the payload under the host's pasteboard type. `onDragStateChanged` hears true as the
// drag starts and false when it ends, dropped or not. Disabled, it is drawn at 40 % and ignores
// presses.
//
// `pasteIntoFinalCut` is the paste button's road: the payload onto the pasteboard and Command-V to
// the host; its outcome says whether keys could be sent. Main thread.
class FCPDragZoneView : public QWidget {
    Q_OBJECT
public:
    using Payload = FCPPasteSequence::Payload;
    // Runs a drag of the payload from the view and returns when it ends; tests replace the toolkit's.
    using DragRunner = std::function<void(QWidget& source, const Payload& payload)>;

    FCPDragZoneView(FCPPasteSequence::Environment environment, QWidget* parent = nullptr);
    ~FCPDragZoneView() override;

    std::function<std::optional<Payload>()> nativeDataProvider;
    std::function<void(bool dragging)> onDragStateChanged;

    FCPPasteSequence::Outcome pasteIntoFinalCut(const Payload& payload);
    void setDragRunner(DragRunner runner);

    // The platform's drag: a copy operation of the payload under the host's type, the view's
    // picture under the pointer.
    static void runToolkitDrag(QWidget& source, const Payload& payload);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void beginDrag(const Payload& payload);

    FCPPasteSequence sequence_;
    DragRunner dragRunner_;
    // Lives as long as the view, so delayed steps can tell whether it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vantrel
