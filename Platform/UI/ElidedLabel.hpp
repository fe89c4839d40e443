#pragma once

#include <QLabel>
#include <QString>

namespace vantrel {

// A one-line label of plain text (a name from a project, never read as markup) that shows as much
// of its text as fits and ends in an ellipsis where it is cut. It asks for no more width than a
// few characters, so a long name never widens its window; the full text is its tool tip while it
// is cut. Main thread.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    // True while the text is cut to the label's width.
    bool isElided() const { return elided_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
    QString oneLine_;
    bool elided_ = false;
};

}  // namespace vantrel
