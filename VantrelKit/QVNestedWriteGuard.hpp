#pragma once

#include <string>

namespace vantrel {

// Keeps an object's undoable parameter writes from nesting. A host cannot take a parameter action
// inside another one that the same control opened (a drag step that re-enters the write through a
// change notification, for instance): such a write is refused and logged instead of performed, so
// the host never sees the nested action. One guard per object whose writes it protects; the
// object's thread only (the main thread for on-screen controls and inspectors).
class QVNestedWriteGuard {
public:
    // Enters a write of `what` (a lane key) through `via` (the caller's name). Refused, with the
    // log line "[ExprWrite] NESTED action (depth=N) writing <what> via <via> refused", while
    // another write of the same guard is under way.
    class Scope {
    public:
        Scope(QVNestedWriteGuard& guard, const std::string& what, const std::string& via);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        bool entered() const { return entered_; }

    private:
        QVNestedWriteGuard& guard_;
        bool entered_;
    };

    int depth() const { return depth_; }

private:
    int depth_ = 0;
};

}  // namespace vantrel
