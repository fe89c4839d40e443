#pragma once

#include "Vantrel_Quen_FCP/TranscriptEditing/AIWordDiff.hpp"

#include <QWidget>

class QLabel;

namespace vantrel {

// "+3 -1": characters an AI rewrite added (success colour) and removed (error colour), each shown
// only from 1, at 10 points semibold with digits of one width. Empty for (0, 0). Main thread.
class DiffCountsBadge : public QWidget {
public:
    explicit DiffCountsBadge(AIWordDiff::ChangeCounts counts = {}, QWidget* parent = nullptr);
    void setCounts(AIWordDiff::ChangeCounts counts);
    QLabel* addedLabel() const { return added_; }
    QLabel* removedLabel() const { return removed_; }

private:
    QLabel* added_;
    QLabel* removed_;
};

}  // namespace vantrel
