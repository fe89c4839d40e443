#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>

namespace vantrel {

// Runs the program's main dispatch queue on the Qt event loop, so work that other threads hand to
// DispatchQueue::main() (results of background reads, network replies) runs on the GUI thread
// between Qt events. Delayed items wake the loop when they fall due.
//
// Make one on the main thread after the QApplication; it stays in charge until it is destroyed.
// Items submitted before it existed run on its first turn of the loop.
class MainQueueBridge : public QObject {
public:
    explicit MainQueueBridge(QObject* parent = nullptr);
    ~MainQueueBridge() override;
    MainQueueBridge(const MainQueueBridge&) = delete;
    MainQueueBridge& operator=(const MainQueueBridge&) = delete;

private:
    void drain();

    QTimer delayedItemTimer_;
    // Coalesces wake-ups: many submissions between two turns of the loop post one drain.
    std::atomic<bool> drainPosted_{false};
};

}  // namespace vantrel
