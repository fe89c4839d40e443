// The journey driver itself, on windows of this process: what it types arrives as typed, clicks
// stay single unless asked to pair, a drag reaches the widget as moves with the button down, and
// every verb returns only once its input has been handled.
#include "tests/Support/Journeys/Journey.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace vantrel {
namespace {

using namespace testing;

// A window that records the mouse events it gets, in order, and paints itself one colour.
class RecordingArea : public QWidget {
public:
    RecordingArea() {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(200, 40, 90));
        setPalette(colours);
    }
    std::vector<std::string> events;
    std::vector<QPoint> moves;
    int wheelSteps = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        events.push_back(std::string("press ") + (event->modifiers() & Qt::ShiftModifier ? "shift" : "plain"));
    }
    void mouseReleaseEvent(QMouseEvent*) override { events.push_back("release"); }
    void mouseDoubleClickEvent(QMouseEvent*) override { events.push_back("double"); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton)
            moves.push_back(event->globalPosition().toPoint());
    }
    void wheelEvent(QWheelEvent* event) override { wheelSteps += event->angleDelta().y() / 120; }
};

struct DriverWindow {
    DriverWindow() {
        window.setWindowTitle("Driver test");
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        field->setObjectName("field");
        layout->addWidget(field);
        area = new RecordingArea;
        area->setObjectName("area");
        area->setMinimumSize(300, 200);
        layout->addWidget(area);
        window.setGeometry(100, 100, 400, 300);
        window.show();
    }
    QWidget window;
    QLineEdit* field = nullptr;
    RecordingArea* area = nullptr;
};

TEST(JourneyDriver, TypesEveryCharacterAsGivenWhateverTheKeyboardLacks) {
    DriverWindow shown;
    InProcessApp app(journeyInput());
    app.click({.objectName = "field"});
    ASSERT_TRUE(shown.field->hasFocus());
    // Plain keys, shifted keys, Latin-1 and characters no key of the layout carries.
    const std::string text = "Hello, World! (1+2=3) ~\"quoted\" café Straße Ωμέγα 日本 ✓";
    app.type(text);
    EXPECT_EQ(shown.field->text().toStdString(), text);

    // Keys by name, with modifiers: select all and type over it, then delete a character.
    app.key("a", {.control = true});
    app.type("new");
    app.key("BackSpace");
    EXPECT_EQ(shown.field->text().toStdString(), "ne");
}

TEST(JourneyDriver, ClicksStaySingleUnlessDoubledAndCarryModifiers) {
    DriverWindow shown;
    InProcessApp app(journeyInput());
    const UiWidget area = app.waitForWidget({.objectName = "area"});
    app.click(area.center());
    app.click(area.center(), {.modifiers = {.shift = true}});
    EXPECT_EQ(shown.area->events, (std::vector<std::string>{"press plain", "release", "press shift", "release"}));

    shown.area->events.clear();
    app.doubleClick(area.center());
    EXPECT_EQ(shown.area->events, (std::vector<std::string>{"press plain", "release", "double", "release"}));

    app.scroll(area.center(), 2);
    app.scroll(area.center(), -3);
    EXPECT_EQ(shown.area->wheelSteps, -1);
}

TEST(JourneyDriver, DragsThroughEveryStepWithTheButtonDown) {
    DriverWindow shown;
    InProcessApp app(journeyInput());
    const UiWidget area = app.waitForWidget({.objectName = "area"});
    const ScreenPoint from = area.rect.offset(20, 20);
    const ScreenPoint to = area.rect.offset(220, 120);
    app.drag(from, to, {.steps = 10});
    ASSERT_EQ(shown.area->moves.size(), 10u);
    EXPECT_EQ(shown.area->moves.back(), QPoint(to.x, to.y));
    EXPECT_EQ(shown.area->events, (std::vector<std::string>{"press plain", "release"}));
}

TEST(JourneyDriver, SeesTheWindowsWidgetsAndPixelsOnTheScreen) {
    DriverWindow shown;
    InProcessApp app(journeyInput());
    const UiWidget area = app.waitForWidget({.className = "RecordingArea", .windowTitle = "Driver test"});
    EXPECT_EQ(area.rect.width, shown.area->width());
    app.waitUntil(
        "the area to be painted",
        [&] {
            return journeyInput().pixel(area.center()) == Rgb{200, 40, 90};
        },
        [&] {
            const Rgb seen = journeyInput().pixel(area.center());
            return "the pixel is " + std::to_string(seen.red) + "," + std::to_string(seen.green) + "," +
                   std::to_string(seen.blue);
        });
    const auto windows = journeyInput().topLevelWindows();
    EXPECT_TRUE(std::any_of(windows.begin(), windows.end(), [](const ScreenWindow& window) {
        return window.title == "Driver test" && window.processID == QApplication::applicationPid();
    }));

    // A wait that gives up says what it waited for and what it saw.
    try {
        app.waitForWidget({.objectName = "nowhere"}, std::chrono::milliseconds(50));
        ADD_FAILURE() << "the wait did not give up";
    } catch (const JourneyError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("{name \"nowhere\"}"), std::string::npos) << message;
        EXPECT_NE(message.find("#field"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace vantrel
