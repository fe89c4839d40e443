#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace vantrel {

// "3 Clips Selected  12 total" beside a clip timeline: the count in the accent colour and the
// title style, the label, and the total in small italics; only the empty label without clips.
// Main thread.
class ClipCountDisplay : public QWidget {
public:
    ClipCountDisplay(const QString& emptyLabel, const QString& selectedLabel, QWidget* parent = nullptr);

    void setCounts(std::size_t selectedCount, std::size_t totalCount);

    QLabel* countLabel() const { return count_; }
    QLabel* textLabel() const { return label_; }
    QLabel* totalLabel() const { return total_; }

private:
    QString emptyLabel_;
    QString selectedLabel_;
    QLabel* count_;
    QLabel* label_;
    QLabel* total_;
};

}  // namespace vantrel
