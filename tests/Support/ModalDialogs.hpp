#pragma once

// Acting on a modal dialog that the code under test runs with exec(): the dialog's event loop holds
// the test's stack, so the test arranges beforehand what to do once the dialog is up. Header-only,
// for widget test programs.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vantrel::testing {

// Once a modal window of type T for which `matches` holds is the active modal window, runs `act` on
// it (from that dialog's own event loop), once. Checks every 10 ms for up to 30 s.
template <class T>
void whenModalShows(std::function<void(T&)> act, std::function<bool(T&)> matches = [](T&) { return true; }) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act), matches = std::move(matches)] {
        auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
        if ((modal != nullptr && matches(*modal)) || ++*tries > 3000) {
            timer->stop();
            timer->deleteLater();
            if (modal != nullptr && matches(*modal)) {
                act(*modal);
            }
        }
    });
    timer->start();
}

}  // namespace vantrel::testing
