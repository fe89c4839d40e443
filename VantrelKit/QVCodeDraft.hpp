#pragma once

#include <optional>
#include <vector>

#include "VantrelKit/QVLane.hpp"

namespace vantrel {

// The code editor's text against the code its lane stores: what the user typed stays until it is
// applied or discarded, whatever closes and opens the editor meanwhile. When the stored code
// changes under unapplied edits (an undo, an AI result, a loaded library entry), the edits stay
// and the new stored code waits for the user's choice: keep the edits, or take the stored code.
// Sections are "Image" first, then the other tabs. A value; main thread.
class QVCodeDraft {
public:
    explicit QVCodeDraft(std::vector<QVCodeTab> stored = {});

    // What the lane held when the editor last followed it (or the user last chose).
    const std::vector<QVCodeTab>& stored() const { return stored_; }
    // What the editor shows: the stored code, or the user's edits of it.
    const std::vector<QVCodeTab>& edited() const { return edited_; }
    bool hasEdits() const { return edited_ != stored_; }
    // The user's sections as they now read.
    void setEdited(std::vector<QVCodeTab> sections);

    enum class StoredChange {
        unchanged,  // the editor's text stays (the lane holds what the edits were made against)
        followed,   // the editor shows the stored code: no edits stood in the way, or they are it
        waiting,    // the edits stay; the new stored code waits for the user's choice
    };
    // The lane's code is now `stored`.
    StoredChange storedChanged(std::vector<QVCodeTab> stored);
    // The stored code the user has not yet chosen about.
    const std::optional<std::vector<QVCodeTab>>& waitingStored() const { return waiting_; }
    // The edits stand against the stored code that waited; nothing waits any more.
    void keepEdits();
    // The editor shows the stored code again (the one that waited, when one did).
    void discardEdits();

private:
    std::vector<QVCodeTab> stored_;
    std::vector<QVCodeTab> edited_;
    std::optional<std::vector<QVCodeTab>> waiting_;
};

// The sections with "Image" first: an "Image" section elsewhere moves to the front, and an empty
// one is added when there is none.
std::vector<QVCodeTab> QVCodeSectionsImageFirst(std::vector<QVCodeTab> sections);

}  // namespace vantrel
