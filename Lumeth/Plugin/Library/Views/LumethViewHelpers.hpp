#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace vantrel {

class QVMiniViewerView;

// Small views and functions the shader plug-in's inspector UI shares: the browser's document and
// search field, the mini viewer's chrome and press-and-hold buttons, and a few tests. Main thread.

// An event monitor: an application-wide event filter that lasts as long as its object.
using LumethEventMonitor = std::unique_ptr<QObject>;

// A document laid out from the top down whose preferred height is its content height; changes of
// less than half a point are ignored, so a layout that settles by a fraction does not loop.
class LumethFlippedView : public QWidget {
public:
    explicit LumethFlippedView(QWidget* parent = nullptr) : QWidget(parent) {}
    double contentHeight() const { return contentHeight_; }
    void setContentHeight(double height);
    QSize sizeHint() const override;

private:
    double contentHeight_ = 0;
};

// A search field that takes keyboard focus only when clicked (never by tabbing into the panel), and
// that keeps the edit menu's shortcuts and every key to itself while the user types in it.
class LumethSearchField : public QLineEdit {
public:
    explicit LumethSearchField(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

// A button that works on the first click even in an inactive window. With `onHoldChanged` set it is
// a press-and-hold button instead: it reports true on press and false on release, wherever the
// release happens, and never sends its click.
class LumethFirstMouseButton : public QToolButton {
public:
    explicit LumethFirstMouseButton(QWidget* parent = nullptr);
    ~LumethFirstMouseButton() override;

    std::function<void(bool holding)> onHoldChanged;
    bool holding() const { return holding_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void endHold();

    bool holding_ = false;
    LumethEventMonitor holdMonitor_;
};

// A piece of chrome laid over the mini viewer: it swallows its clicks, so they never reach the
// picture beneath. Its creator gives it its look and contents.
class LumethMiniChromeChip : public QWidget {
public:
    explicit LumethMiniChromeChip(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Removes the monitor and clears the handle; nothing for a null pointer or an empty handle.
void LumethDropMonitor(LumethEventMonitor* monitor);

// Whether the point (in `view`'s coordinates) lies on a shown chrome chip among its direct children.
bool LumethPointInMiniChrome(const QWidget* view, QPointF point);

// A borderless first-mouse button showing the symbol (the label is its accessible name), 11-point
// text, tinted in the secondary label colour.
LumethFirstMouseButton* LumethMakeIconButton(const std::string& symbol, const QString& label,
                                             std::function<void()> action, QWidget* parent = nullptr);

// "text (shortcut)", or the text alone when either is empty.
std::string LumethWithShortcut(const std::string& text, const std::string& shortcut);

// The first mini viewer at or below `view`, depth first; null when there is none.
QVMiniViewerView* LumethFindMiniViewer(QWidget* view);

// Whether the user is typing: the active window's focus is an editable text field or editor.
bool LumethTextEditingInProgress();

// The interface text of the "LumethUI" table for an English key.
QString LumethUIText(const char* key);

}  // namespace vantrel
