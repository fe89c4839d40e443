#pragma once

#include "Vantrel_Quen_FCP/SharedControlModels/ScrollShadowRules.hpp"

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace vantrel {

// The vertical scroll container of the extension's lists: it scrolls its content inside a rounded
// rectangle and lays two soft bands over it, one at the top that grows as the user scrolls down and
// one at the bottom that fades as the end comes near. When it comes on screen it can bring one row
// to the middle. The bands never take clicks. Owns the content. Main thread.
class ScrollShadowView : public QWidget {
    Q_OBJECT
public:
    ScrollShadowView(QWidget* content, double shadowHeight, double cornerRadius, QWidget* parent = nullptr);

    // The row to centre each time the view comes on screen; nothing (the default) scrolls nowhere.
    void setScrollTarget(QWidget* row) { scrollTarget_ = row; }

    QScrollArea* scrollArea() const { return scrollArea_; }
    // The bands' current strength.
    ScrollShadowRules::Opacities shadowOpacities() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QScrollArea* scrollArea_;
    QWidget* shadows_;
    double cornerRadius_;
    QPointer<QWidget> scrollTarget_;
};

}  // namespace vantrel
