#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// Key presses sent to the frontmost application as if typed, in place of the platform's keyboard
// events posted to the system's event tap. Used to make the editing host paste (Command-V) and
// undo (Command-Z); "command" is the platform's shortcut modifier, Control on this system.
//
// The system keyboard stands on the X server of $DISPLAY and its XTest extension. Where there is
// none (no display, a Wayland session, a server without XTest) it is unavailable and posts nothing:
// synthesized input is then not trusted, and the caller reports that instead of pretending to paste.
//
// Main thread only. Tests record the keys with an implementation of their own.
class SyntheticKeyboard {
public:
    enum class Key { v, z };

    virtual ~SyntheticKeyboard() = default;

    // Whether this process may post key events at all.
    virtual bool isAvailable() = 0;
    // The process that owns the frontmost window, or nothing when that cannot be told.
    virtual std::optional<std::int32_t> frontmostProcessID() = 0;
    // Posts key down then key up of the key with the command modifier held. False when nothing was
    // posted.
    virtual bool postCommandKey(Key key) = 0;

    // The keyboard of the X server named by $DISPLAY (opened on first use).
    static std::unique_ptr<SyntheticKeyboard> system();
    // The same for the named X display (":99"), for tests and the hosts.
    static std::unique_ptr<SyntheticKeyboard> forDisplay(const std::string& displayName);
};

}  // namespace vantrel
