/*
 * A Scope enters only at depth 0 and holds the depth at 1 until destroyed; otherwise it is logged
 * and refused.
 */
#include "VantrelKit/QVNestedWriteGuard.hpp"

#include "VantrelKit/QVLog.hpp"

namespace vantrel {

QVNestedWriteGuard::Scope::Scope(QVNestedWriteGuard& guard, const std::string& what, const std::string& via)
    : guard_(guard), entered_(guard.depth_ == 0) {
    if (!entered_) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     "[ExprWrite] NESTED action (depth=%d) writing %s via %s refused",
                                     guard_.depth_ + 1, what.c_str(), via.c_str());
        return;
    }
    ++guard_.depth_;
}

QVNestedWriteGuard::Scope::~Scope() {
    // A refused scope never raised the depth, so it must not lower it.
    if (entered_) --guard_.depth_;
}

}  // namespace vantrel
