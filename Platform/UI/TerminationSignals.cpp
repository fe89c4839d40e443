#include "Platform/UI/TerminationSignals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The write end of the pipe that carries a signal to the event loop; a signal handler may do no
// more than write to it.
int signalWriteEnd = -1;

void onSignal(int) {
    const char byte = 1;
    // Nothing to do when the pipe is full: a quit is already on its way.
    [[maybe_unused]] const auto written = ::write(signalWriteEnd, &byte, 1);
}

}  // namespace

void quitOnTerminationSignals(QCoreApplication& application) {
    if (signalWriteEnd >= 0) {
        return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // the default actions stay: the process ends at once
    }
    signalWriteEnd = ends[1];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [readEnd = ends[0]] {
        char bytes[16];
        while (::read(readEnd, bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT}) {
        // A signal the program was started with ignored (a background job's Control-C) stays so.
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(number, &action, nullptr);
    }
}

}  // namespace vantrel
