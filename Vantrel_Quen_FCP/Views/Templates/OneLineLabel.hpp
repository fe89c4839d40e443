#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace vantrel {

// A label of one line whose text is cut with an ellipsis at the end when it does not fit the width
// it is given. Main thread.
class OneLineLabel : public QLabel {
public:
    OneLineLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    const QString& fullText() const { return full_; }
    void setFullText(const QString& text);

    // Asks for the whole text's width; takes what it gets.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString full_;
};

}  // namespace vantrel
