#include "Platform/UI/MainQueueBridge.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"

namespace vantrel {

MainQueueBridge::MainQueueBridge(QObject* parent) : QObject(parent) {
    delayedItemTimer_.setSingleShot(true);
    connect(&delayedItemTimer_, &QTimer::timeout, this, [this] { drain(); });
    // Called on whichever thread submits; posting an event is the one Qt call that is safe there.
    setMainQueueWakeHandler([this] {
        if (!drainPosted_.exchange(true)) {
            QMetaObject::invokeMethod(
                this, [this] { drain(); }, Qt::QueuedConnection);
        }
    });
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
}

MainQueueBridge::~MainQueueBridge() {
    // Waits for a wake-up in flight; Qt drops the events still posted to this object.
    setMainQueueWakeHandler({});
}

void MainQueueBridge::drain() {
    drainPosted_ = false;
    drainMainQueue();
    if (const auto delay = mainQueueNextDelay()) {
        delayedItemTimer_.start(static_cast<int>(std::min<long long>(delay->count(), 24LL * 3600 * 1000)));
    }
}

}  // namespace vantrel
