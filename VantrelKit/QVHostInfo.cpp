/*
 * Keeps one process-wide flag in a function-local static, which the language initialises once even
 * under concurrent first calls.
 */
#include "VantrelKit/QVHostInfo.hpp"

namespace vantrel {

QVHostInfo& QVHostInfo::shared() {
    static QVHostInfo info;
    return info;
}

void QVHostInfo::setIsWorkflowExtension(bool isWorkflowExtension) { isWorkflowExtension_ = isWorkflowExtension; }

bool QVHostInfo::isWorkflowExtension() const { return isWorkflowExtension_; }

}  // namespace vantrel
