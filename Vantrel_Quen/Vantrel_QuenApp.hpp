#pragma once

#include <QLabel>
#include <QWidget>

#include <memory>

namespace vantrel {

// The container application: it exists so the workflow extension can be installed and found, and
// shows one window that sends the user to the editing host. It reads and writes nothing.
struct Vantrel_QuenApp {
    static constexpr const char* kMessage = "Open Vantrel Quen from Final Cut Pro.";
    // The one window: the message with the default padding, sized to its content.
    static std::unique_ptr<QWidget> makeWindow();
};

}  // namespace vantrel
