#include "Platform/UI/TerminationSignals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "Platform/Foundation/TerminationRequest.hpp"

namespace vantrel {

void quitOnTerminationSignals(QCoreApplication& application) {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    const int requested = TerminationRequest::install();
    if (requested < 0) {
        return;  // the default actions stay: the process ends at once
    }
    auto* notifier = new QSocketNotifier(requested, QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [notifier] {
        // The descriptor stays readable: one quit is enough.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
}

}  // namespace vantrel
