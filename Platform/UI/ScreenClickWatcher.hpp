#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>

namespace vantrel {

// Tells of clicks anywhere on the X screen, in other programs' windows and on the desktop too,
// without taking the pointer from anyone: it reads the X input extension's raw button events on a
// connection of its own. A press of a button (the wheel aside) and its release within a few pixels
// is a click, reported with where it was pressed; a press that travels (a drag out of another
// program, say) is none. Without an X display (the offscreen platform) or without the extension it
// reports nothing. Main thread.
class ScreenClickWatcher : public QObject {
public:
    explicit ScreenClickWatcher(QObject* parent = nullptr);
    ~ScreenClickWatcher() override;

    // Whether clicks can be seen here at all.
    bool watching() const;

    // A click, at the press's place on the screen (global coordinates).
    std::function<void(QPoint)> onClick;

private:
    struct Connection;
    void readEvents();

    std::unique_ptr<Connection> connection_;
};

}  // namespace vantrel
