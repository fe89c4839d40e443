/*
 * Supplies the small widgets and functions that the library views share: localized text, a
 * height-reporting container, a search field that keeps its keys, press-and-hold buttons, and
 * searches through a widget tree. The hold button is the only part with a lifecycle: a press
 * starts the hold and installs an application-wide monitor, and endHold removes the monitor and
 * reports the end once, whichever release gets there first.
 */
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <cmath>

#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/UI/QVInlineRenameField.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"

namespace vantrel {

namespace {

// Calls its handler for every event of one type anywhere in the application; the handler never
// consumes the event.
class EventMonitor : public QObject {
public:
    // Needs a live QApplication. The filter stays installed exactly as long as this object exists,
    // so destroying the monitor stops the calls.
    EventMonitor(QEvent::Type type, std::function<void()> handler) : type_(type), handler_(std::move(handler)) {
        qApp->installEventFilter(this);
    }
    ~EventMonitor() override { qApp->removeEventFilter(this); }

protected:
    // One mouse event may pass here several times as Qt offers it to different objects, so
    // handlers must tolerate repeated calls.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) handler_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> handler_;
};

}  // namespace

QString LumethUIText(const char* key) { return QString::fromStdString(LumethLocalized(key)); }

// Changes under half a point are dropped and not stored, so small steps add up against the last
// accepted height: after 200, a height of 200.4 is ignored but 200.7 is taken. NaN on either side
// counts as a change.
void LumethFlippedView::setContentHeight(double height) {
    const bool changed = std::isnan(height) || std::isnan(contentHeight_) || std::abs(height - contentHeight_) >= 0.5;
    if (!changed) return;
    contentHeight_ = height;
    updateGeometry();
}

// A width of -1 states no preference. The height is rounded up, 200.2 to 201, so the content is
// not cut off; a height that is not finite gives 0.
QSize LumethFlippedView::sizeHint() const {
    return QSize(-1, std::isfinite(contentHeight_) ? int(std::ceil(contentHeight_)) : 0);
}

LumethSearchField::LumethSearchField(QWidget* parent) : QLineEdit(parent) {
    // Focus comes only from a click inside the field.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool LumethSearchField::event(QEvent* event) {
    // While the user types, the host's menu shortcuts must not take the field's keys.
    if (event->type() == QEvent::ShortcutOverride && hasFocus()) {
        // Once accepted, the key comes back as a normal key press and reaches keyPressEvent.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void LumethSearchField::keyPressEvent(QKeyEvent* event) {
    // Editing shortcuts are tried first; only keys that the helper does not handle go to the line
    // edit.
    if (hasFocus() && QVHandleEditMenuKeyEquivalent(*this, *event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void LumethSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    QVStyleFieldEditorAccent(*this);
    // Applied a second time after the focus change has been fully processed.
    QTimer::singleShot(0, this, [this] { QVStyleFieldEditorAccent(*this); });
}

LumethFirstMouseButton::LumethFirstMouseButton(QWidget* parent) : QToolButton(parent) {
    setAttribute(Qt::WA_ShowWithoutActivating);
}

LumethFirstMouseButton::~LumethFirstMouseButton() { LumethDropMonitor(&holdMonitor_); }

void LumethFirstMouseButton::mousePressEvent(QMouseEvent* event) {
    // Without a hold handler this is an ordinary button. With one, the base class never sees the
    // press, so the mouse produces no clicked signal.
    if (!onHoldChanged) {
        QToolButton::mousePressEvent(event);
        return;
    }
    event->accept();
    if (holding_) return;
    holding_ = true;
    onHoldChanged(true);
    // A release anywhere ends the hold, also outside this button.
    QPointer<LumethFirstMouseButton> weak(this);
    holdMonitor_ = std::make_unique<EventMonitor>(QEvent::MouseButtonRelease, [weak] {
        // Deferred because endHold destroys the monitor, and with it the very function that is
        // running here. The button is also the timer's context, so the call is dropped if the
        // button dies first.
        if (weak) QTimer::singleShot(0, weak, [weak] { weak->endHold(); });
    });
}

void LumethFirstMouseButton::mouseReleaseEvent(QMouseEvent* event) {
    // A hold that has begun is still ended if its handler was removed meanwhile. The monitor may
    // have scheduled endHold for the same release; that later call finds holding_ false and
    // reports nothing.
    if (!onHoldChanged && !holding_) {
        QToolButton::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    endHold();
}

void LumethFirstMouseButton::endHold() {
    LumethDropMonitor(&holdMonitor_);
    if (!holding_) return;
    holding_ = false;
    if (onHoldChanged) onHoldChanged(false);
}

// Accepting the press keeps it from going on to the view beneath the chip.
void LumethMiniChromeChip::mousePressEvent(QMouseEvent* event) { event->accept(); }

void LumethDropMonitor(LumethEventMonitor* monitor) {
    if (monitor && *monitor) monitor->reset();
}

// The point is in the view's own coordinates, and only direct children are looked at. isHidden()
// tests whether the chip itself was hidden, not whether it is currently on screen.
bool LumethPointInMiniChrome(const QWidget* view, QPointF point) {
    if (!view) return false;
    for (const QObject* child : view->children()) {
        const auto* chip = dynamic_cast<const LumethMiniChromeChip*>(child);
        if (chip && !chip->isHidden() && QRectF(chip->geometry()).contains(point)) return true;
    }
    return false;
}

// The label becomes the accessible name, not visible text, and an empty symbol leaves both icon
// and name unset. The action is stored in the connection and lives as long as the button.
LumethFirstMouseButton* LumethMakeIconButton(const std::string& symbol, const QString& label,
                                             std::function<void()> action, QWidget* parent) {
    auto* button = new LumethFirstMouseButton(parent);
    button->setAutoRaise(true);
    button->setFont(Palette::systemFont(11));
    if (action) QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });
    if (!symbol.empty()) {
        button->setIcon(Symbols::icon(symbol, Palette::secondary(), 11));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAccessibleName(label);
    }
    return button;
}

// "Play" with "Space" gives "Play (Space)"; if either is empty, the text comes back unchanged.
std::string LumethWithShortcut(const std::string& text, const std::string& shortcut) {
    if (text.empty() || shortcut.empty()) return text;
    return text + " (" + shortcut + ")";
}

// Depth first, starting with the view itself, so the first match in child order wins.
QVMiniViewerView* LumethFindMiniViewer(QWidget* view) {
    if (!view) return nullptr;
    if (auto* viewer = dynamic_cast<QVMiniViewerView*>(view)) return viewer;
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (auto* found = LumethFindMiniViewer(widget)) return found;
        }
    }
    return nullptr;
}

// Looks at the active window's focus widget only. Read-only fields do not count as editing, and
// neither does a missing window or focus.
bool LumethTextEditingInProgress() {
    QWidget* window = QApplication::activeWindow();
    if (!window) return false;
    QWidget* focus = window->focusWidget();
    if (const auto* line = qobject_cast<QLineEdit*>(focus)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<QTextEdit*>(focus)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    return false;
}

}  // namespace vantrel
