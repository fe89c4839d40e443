/*
 * Tracks edited code sections against a stored baseline, holding newly stored code aside while
 * edits differ from it. Incoming lists are put in Image-first order before they are kept or
 * compared, so order alone never makes the Image section look edited.
 */
#include "VantrelKit/QVCodeDraft.hpp"

#include <algorithm>

namespace vantrel {

std::vector<QVCodeTab> QVCodeSectionsImageFirst(std::vector<QVCodeTab> sections) {
    const auto image = std::find_if(sections.begin(), sections.end(), [](const QVCodeTab& tab) { return tab.name == "Image"; });
    if (image == sections.end()) {
        sections.insert(sections.begin(), {"Image", ""});
    } else if (image != sections.begin()) {
        // Rotating keeps the others in order: A, B, Image becomes Image, A, B.
        std::rotate(sections.begin(), image, std::next(image));
    }
    return sections;
}

// The edits copy the member, not the moved-from argument; this needs stored_ declared before
// edited_.
QVCodeDraft::QVCodeDraft(std::vector<QVCodeTab> stored)
    : stored_(QVCodeSectionsImageFirst(std::move(stored))), edited_(stored_) {}

void QVCodeDraft::setEdited(std::vector<QVCodeTab> sections) { edited_ = QVCodeSectionsImageFirst(std::move(sections)); }

QVCodeDraft::StoredChange QVCodeDraft::storedChanged(std::vector<QVCodeTab> stored) {
    stored = QVCodeSectionsImageFirst(std::move(stored));
    if (stored == edited_) {
        // The lane now holds the edits (they were applied): nothing is left to choose.
        stored_ = std::move(stored);
        waiting_.reset();
        return StoredChange::followed;
    }
    if (stored == stored_) {
        // Back to what the edits were made against (a redo after an undo, say): nothing waits.
        waiting_.reset();
        return StoredChange::unchanged;
    }
    if (!hasEdits()) {
        stored_ = std::move(stored);
        edited_ = stored_;
        waiting_.reset();
        return StoredChange::followed;
    }
    waiting_ = std::move(stored);
    return StoredChange::waiting;
}

// The waiting code becomes the baseline, so hasEdits() now compares against it.
void QVCodeDraft::keepEdits() {
    if (!waiting_) return;
    stored_ = std::move(*waiting_);
    // Moving out leaves the optional engaged, hence the reset.
    waiting_.reset();
}

void QVCodeDraft::discardEdits() {
    if (waiting_) {
        stored_ = std::move(*waiting_);
        waiting_.reset();
    }
    edited_ = stored_;
}

}  // namespace vantrel
