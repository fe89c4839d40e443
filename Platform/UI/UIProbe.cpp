/*
 * Answers a test's questions about the running program over a local socket, on the thread that
 * runs the event loop. answerIfAsked opens the listener, and each connection goes through serve,
 * which reads a line, has answer build the JSON and closes. Widget questions walk the live widget
 * tree through describe; echo questions read the highest token the native event filter has stored.
 * Filter and echo window are shared through echo(), which settles on its first call whether they
 * exist, so nothing here may call it before the application object is made.
 */
#include "Platform/UI/UIProbe.hpp"

#include <xcb/xcb.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

namespace vantrel {

namespace {

constexpr std::size_t kTextLimitBytes = 4000;
constexpr int kItemLimit = 500;

std::string utf8(const QString& text) {
    std::string bytes = text.toStdString();
    if (bytes.size() > kTextLimitBytes) {
        std::size_t end = kTextLimitBytes;
        // bytes[end] is the first byte to be dropped. If it continues a character, the cut moves
        // back to that character's start: with a two-byte character at 3999 and 4000, 3999 bytes
        // remain. Half a character would make the JSON library's dump() throw on invalid UTF-8.
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
            --end;  // not inside a character
        }
        bytes.resize(end);
    }
    return bytes;
}

// The dynamic type's name: many of our widgets carry no meta-object of their own, so Qt's class
// name would say only "QWidget".
std::string typeName(const QWidget& widget) {
    const char* mangled = typeid(widget).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
    // the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

// `local` must be in the coordinates of `widget`; only its corner is mapped, and the size is
// carried over as it is.
nlohmann::json rectangle(const QWidget& widget, const QRect& local) {
    const QPoint origin = widget.mapToGlobal(local.topLeft());
    return {{"x", origin.x()}, {"y", origin.y()}, {"width", local.width()}, {"height", local.height()}};
}

// nullopt leaves "text" out of the entry, whereas an empty field still reports an empty text. A
// button's text keeps its '&' shortcut mark, unlike the menu actions in items.
std::optional<QString> shownText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
        return line->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return plain->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget))
        return rich->toPlainText();
    if (const auto* box = qobject_cast<const QComboBox*>(&widget))
        return box->currentText();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget))
        return spin->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
        return group->title();
    return std::nullopt;
}

nlohmann::json items(const QWidget& widget) {
    nlohmann::json list = nlohmann::json::array();
    auto add = [&list](const QString& text, nlohmann::json rect) {
        rect["text"] = utf8(text);
        list.push_back(std::move(rect));
    };
    if (const auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
        for (int i = 0; i < tabs->count() && i < kItemLimit; ++i)
            add(tabs->tabText(i), rectangle(widget, tabs->tabRect(i)));
    } else if (const auto* menu = qobject_cast<const QMenu*>(&widget)) {
        int count = 0;
        for (QAction* action : menu->actions()) {
            // The count goes up last in the condition, so hidden actions and separators use up
            // none of the limit.
            if (action->isVisible() && !action->isSeparator() && ++count <= kItemLimit) {
                // "&Open" is listed as "Open", as the menu shows it.
                add(action->text().remove('&'), rectangle(widget, menu->actionGeometry(action)));
            }
        }
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget); view && view->model()) {
        const QAbstractItemModel& model = *view->model();
        // Only the first column of the rows directly under the view's root is read.
        for (int row = 0; row < model.rowCount(view->rootIndex()) && row < kItemLimit; ++row) {
            const QModelIndex index = model.index(row, 0, view->rootIndex());
            // visualRect answers in the viewport's coordinates, so the viewport, not the view,
            // maps it to the screen. A row with an empty rectangle is not listed.
            const QRect rect = view->visualRect(index);
            if (!rect.isEmpty())
                add(index.data().toString(), rectangle(*view->viewport(), rect));
        }
    }
    return list;
}

void describe(const QWidget& widget, int parent, int window, nlohmann::json& widgets) {
    nlohmann::json entry = rectangle(widget, widget.rect());
    entry["class"] = typeName(widget);
    entry["name"] = utf8(widget.objectName());
    if (const auto text = shownText(widget))
        entry["text"] = utf8(*text);
    entry["accessibleName"] = utf8(widget.accessibleName());
    entry["toolTip"] = utf8(widget.toolTip());
    entry["enabled"] = widget.isEnabled();
    entry["focus"] = widget.hasFocus();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget); button && button->isCheckable()) {
        entry["checked"] = button->isChecked();
    }
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(&widget))
        entry["value"] = slider->value();
    if (auto list = items(widget); !list.empty())
        entry["items"] = std::move(list);
    entry["parent"] = parent;
    entry["window"] = window;
    // Taken before the push, the size is this entry's own index, which its children get as their
    // parent: with three entries already there, this one is 3. Parents therefore come before their
    // children.
    const int index = static_cast<int>(widgets.size());
    widgets.push_back(std::move(entry));
    for (QObject* child : widget.children()) {
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        // A child that is a window of its own is skipped here, because describeVisibleWidgets
        // lists it as a top-level; taking it here too would list it twice.
        if (childWidget != nullptr && !childWidget->isWindow() && childWidget->isVisible()) {
            describe(*childWidget, index, window, widgets);
        }
    }
}

// Records echo tokens sent to the echo window. Events come in the order the X server sent them,
// so input that came before a token has been read when the token is.
class EchoFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by a client rather than made by the server; masking it
        // off lets a sent message match its plain type.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        // Other client messages pass through here too, so format and both magic words must match
        // before the token is believed.
        if (client->format != 32 || client->data.data32[1] != UIProbe::kEchoMagic[0] ||
            client->data.data32[2] != UIProbe::kEchoMagic[1]) {
            return false;
        }
        // The highest token stays: 5 followed by 3 leaves 5, so a client must send rising numbers.
        last = std::max(last, client->data.data32[0]);
        // True ends the event's handling here, so Qt does not see the token.
        return true;
    }
    std::uint32_t last = 0;
};

struct Echo {
    EchoFilter filter;
    QWindow* window = nullptr;
};

Echo* echo() {
    // The initialiser runs once and its result is kept, a null one included.
    static Echo* made = []() -> Echo* {
        if (QGuiApplication::platformName() != "xcb")
            return nullptr;
        auto* made = new Echo;  // lives as long as the application
        QCoreApplication::instance()->installNativeEventFilter(&made->filter);
        made->window = new QWindow;
        // Gives the window its native id without showing it, so clients have something to send to.
        made->window->create();
        return made;
    }();
    return made;
}

// Setter and reader share this one function object through the reference, and it is made on first
// use.
std::function<nlohmann::json()>& stateReporter() {
    static std::function<nlohmann::json()> reporter;
    return reporter;
}

std::string answer(const std::string& question) {
    if (question == "state") {
        return nlohmann::json{{"state", stateReporter() ? stateReporter()() : nlohmann::json()}}.dump();
    }
    if (question == "widgets") {
        nlohmann::json reply = UIProbe::describeVisibleWidgets();
        reply["echo"] = UIProbe::lastEcho();
        return reply.dump();
    }
    if (question == "echo") {
        return nlohmann::json{{"echo", UIProbe::lastEcho()}, {"echoWindow", UIProbe::echoWindow()}}.dump();
    }
    // An empty line, such as a silent peer leaves, ends here as well and still gets a JSON
    // document.
    return nlohmann::json{{"error", "unknown question"}}.dump();
}

// One question and its answer. The test asks and then waits, so a short wait for its line is
// enough; a peer that sends nothing is dropped when the time runs out.
void serve(int connection) {
    // The event loop stands still while serve runs, so each recv and send may block for 2 seconds
    // at most.
    const timeval limit{2, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::string line;
    char byte = 0;
    // A newline, the peer closing its side, a timeout or 64 bytes ends the line; whatever was read
    // by then is taken as the question.
    while (line.size() < 64 && ::recv(connection, &byte, 1, 0) == 1 && byte != '\n')
        line += byte;
    const std::string reply = answer(line);
    std::size_t sent = 0;
    while (sent < reply.size()) {
        // send may take only part of the reply, so the loop goes on from what was sent.
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a signal that would end the
        // program.
        const ssize_t written = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
            break;
        sent += static_cast<std::size_t>(written);
    }
    ::close(connection);
}

}  // namespace

namespace UIProbe {

nlohmann::json describeVisibleWidgets() {
    nlohmann::json windows = nlohmann::json::array();
    nlohmann::json widgets = nlohmann::json::array();
    int activeWindow = -1;
    int focus = -1;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        const int window = static_cast<int>(windows.size());
        // describe adds the top-level itself first, so the present size is its index: after a
        // first window of 12 widgets, the second starts at 12.
        const int first = static_cast<int>(widgets.size());
        windows.push_back({{"title", utf8(top->windowTitle())},
                           {"windowId", static_cast<unsigned long>(top->winId())},
                           {"popup", top->windowType() == Qt::Popup},
                           {"widget", first}});
        if (top == QApplication::activeWindow())
            activeWindow = window;
        describe(*top, -1, window, widgets);
    }
    // The focus index is looked up afterwards from the flag describe puts in each entry; it stays
    // -1 when no listed widget has the focus.
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i]["focus"].get<bool>())
            focus = static_cast<int>(i);
    }
    return {{"windows", std::move(windows)},
            {"widgets", std::move(widgets)},
            {"activeWindow", activeWindow},
            {"focus", focus}};
}

void setStateReporter(std::function<nlohmann::json()> reporter) {
    stateReporter() = std::move(reporter);
}

unsigned long echoWindow() {
    Echo* made = echo();
    return made != nullptr ? static_cast<unsigned long>(made->window->winId()) : 0;
}

std::uint32_t lastEcho() {
    Echo* made = echo();
    return made != nullptr ? made->filter.last : 0;
}

void answerIfAsked(QApplication& application) {
    const char* path = std::getenv(kSocketVariable);
    // Calling echo() here also installs the filter before the first question can come in.
    if (path == nullptr || *path == '\0' || echo() == nullptr)
        return;
    sockaddr_un address{};
    // The path needs room for its closing NUL, which strcpy below writes too.
    if (std::strlen(path) >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    // Non-blocking, so that the accept loop below ends when no connection is waiting instead of
    // halting the program.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return;
    ::unlink(path);
    // bind creates the socket file under this mask, which leaves group and others without access.
    // The mask belongs to the whole process, so it is put back straight after.
    const mode_t previous = ::umask(077);
    const bool bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(listener, 8) != 0) {
        ::close(listener);
        return;
    }
    // The application owns the notifier, so listening ends with it.
    auto* notifier = new QSocketNotifier(listener, QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [listener] {
        // Takes all connections waiting at this wake-up, one after another. The accepted sockets
        // are blocking, unlike the listener, which the time limits in serve rely on.
        for (int connection; (connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            serve(connection);
        }
    });
}

}  // namespace UIProbe

}  // namespace vantrel
