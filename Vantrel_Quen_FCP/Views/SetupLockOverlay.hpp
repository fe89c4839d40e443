#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vantrel {

// The cover a Setup panel shows over what it cannot offer now (a model that takes English only, a
// missing terms engine): a translucent layer that hides the content and takes every click meant
// for it, a lock and a message centred, and optionally an action below them. It keeps the size of
// the widget it covers, which owns it, clipped to its rounded corners. Main thread.
class SetupLockOverlay : public QWidget {
public:
    SetupLockOverlay(const QString& message, QWidget* covered, double cornerRadius, int spacing);

    QLabel* message() const { return message_; }
    // Adds an action (a button) under the message.
    void addAction(QWidget* action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* message_;
    QVBoxLayout* column_;
    double cornerRadius_;
};

}  // namespace vantrel
