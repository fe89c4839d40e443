#pragma once

class QCoreApplication;

namespace vantrel {

// Ends the application's event loop when the process is asked to stop (SIGTERM, or SIGINT from a
// terminal), so a program stopped from outside ends the way it ends when its window is closed,
// saving what it saves then. A program whose main thread is too busy to take the request is ended
// by the signal a few seconds later, or at once by a second signal (TerminationRequest). The
// handlers are installed at once, before any library installs its own: one that keeps a handler
// already set (the sound library does) then leaves them. Main thread; the first call installs,
// later ones do nothing.
void quitOnTerminationSignals(QCoreApplication& application);

}  // namespace vantrel
