#pragma once

#include <atomic>

namespace vantrel {

// What the kit knows about the process that carries it. The workflow extension says so when its
// view loads; a plug-in never does, so the flag stays false there. Any thread.
class QVHostInfo {
public:
    static QVHostInfo& shared();

    void setIsWorkflowExtension(bool isWorkflowExtension);
    bool isWorkflowExtension() const;

private:
    std::atomic<bool> isWorkflowExtension_{false};
};

}  // namespace vantrel
