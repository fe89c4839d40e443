/*
 * Drives an X display over one Xlib connection: injects pointer, wheel and key events, reads
 * pixels back and lists the top-level windows. The constructor opens the connection and copies the
 * keyboard map. Typing turns a keysym into a key and a Shift state; a keysym with no key is bound
 * to a spare one, which changes the server's map and the local copy together. Key events gather in
 * Xlib's buffer until the modifier calls around them flush it. The window list feeds the popup
 * check, which in turn decides whether a focus change is made at all.
 */
#include "tests/Support/Journeys/XTestInput.hpp"

#include "Platform/UI/UIProbe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>

namespace vantrel::testing {

namespace {

// Where a keysym sits on the keyboard: its key and whether Shift reaches it.
struct KeyPlace {
    unsigned int code = 0;
    bool shift = false;
};

// Gives an empty string when the property is absent, has another type or cannot be read, so a
// caller can try a second property. The length 1024 counts 32-bit units, so text past 4096 bytes
// is cut off.
std::string textProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count, &remaining,
                           &data) != Success ||
        data == nullptr) {
        return {};
    }
    // Xlib owns the buffer, so the bytes are copied out before XFree.
    std::string text(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return text;
}

bool hasProperty(Display* display, Window window, Atom property) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Xlib reports Success for a missing property too; only an actual type other than None shows
    // that it exists. One unit is enough to ask for, as the value is not used.
    const bool found = XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &actualType, &format,
                                          &count, &remaining, &data) == Success &&
                       actualType != None;
    if (data != nullptr)
        XFree(data);
    return found;
}

// The window a window manager's frame holds (the one with WM_STATE), or the window itself when
// there is no manager.
Window clientOf(Display* display, Window window, Atom wmState, int depth = 0) {
    // Depth-first search that ends at the first window with the property. The depth limit keeps it
    // to three levels below the starting window, so a program's deep widget tree is not walked in
    // full.
    if (hasProperty(display, window, wmState) || depth > 2)
        return window;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            const Window client = clientOf(display, children[i], wmState, depth + 1);
            // The recursive call hands back its own argument when it finds nothing, so the result
            // has to be tested again before it counts as a client.
            if (hasProperty(display, client, wmState))
                found = client;
        }
        if (children != nullptr)
            XFree(children);
    }
    return found != 0 ? found : window;
}

// Scales one colour field of a pixel to 0..255, whatever its width. With mask 0xf800 the shift is
// 11 and the field's maximum 31, so a field value of 16 gives 16 * 255 / 31 = 131.
int channel(unsigned long pixel, unsigned long mask) {
    // Without this the loop below would look for a set bit that does not exist.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0)
        ++shift;
    const unsigned long bits = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / bits);
}

}  // namespace

ScreenPoint ScreenRect::at(double fractionX, double fractionY) const {
    // Scaling by width - 1 keeps fraction 1 inside the rectangle: with x = 10 and width = 101, 0.5
    // gives 60 and 1.0 gives 110, the last column.
    return {x + static_cast<int>(std::lround(fractionX * (width - 1))),
            y + static_cast<int>(std::lround(fractionY * (height - 1)))};
}

int ScreenImage::differingPixels(const ScreenImage& other, int tolerance) const {
    int count = 0;
    const std::size_t size = std::min(pixels.size(), other.pixels.size());
    for (std::size_t i = 0; i < size; ++i) {
        const Rgb& a = pixels[i];
        const Rgb& b = other.pixels[i];
        // One channel over the limit is enough, and the limit itself still passes: at tolerance 8
        // a difference of 8 is equal and 9 is not.
        if (std::abs(a.red - b.red) > tolerance || std::abs(a.green - b.green) > tolerance ||
            std::abs(a.blue - b.blue) > tolerance) {
            ++count;
        }
    }
    // Pixels that only the larger image has count as different, so images of unequal size do not
    // compare as equal.
    return count + static_cast<int>(std::max(pixels.size(), other.pixels.size()) - size);
}

// The connection and a local copy of the keyboard map. The copy is read once, and bind() must
// change it along with the server's map, because find() looks only at the copy.
struct XTestInput::State {
    Display* display = nullptr;
    int minCode = 0;
    int maxCode = 0;
    // Set by the server's reply; it is the row length of `map`, so each index into `map` depends
    // on it.
    int perCode = 0;
    std::vector<KeySym> map;  // perCode keysyms for each code from minCode
    // Keys with no keysym at any level, highest code first; filled once by the constructor.
    std::vector<unsigned int> spareCodes;
    // Counts up without wrapping; bind() takes it modulo the number of spare keys.
    std::size_t nextSpare = 0;
    std::map<KeySym, unsigned int> bound;  // keysyms bound to spare keys so far

    void readMap() {
        int count = 0;
        KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &count);
        perCode = count;
        map.assign(symbols, symbols + static_cast<std::size_t>(perCode) * (maxCode - minCode + 1));
        XFree(symbols);
    }
    KeySym symbolAt(unsigned int code, int level) const {
        // A keyboard may report a single level per key; asking for its Shift level must not read
        // into the next key's row.
        if (level >= perCode)
            return NoSymbol;
        return map[static_cast<std::size_t>(code - minCode) * perCode + level];
    }
    // Looks at the plain and Shift levels only, lowest key code first. A keysym reachable just
    // through a further level is reported as not found, and place() then binds it to a spare key.
    std::optional<KeyPlace> find(KeySym symbol) const {
        for (int code = minCode; code <= maxCode; ++code) {
            for (int level = 0; level < 2; ++level) {
                if (symbolAt(code, level) == symbol)
                    return KeyPlace{static_cast<unsigned int>(code), level == 1};
            }
            // A letter key may list its lower case alone; Shift gives the upper case.
            KeySym lower = 0;
            KeySym upper = 0;
            XConvertCase(symbolAt(code, 0), &lower, &upper);
            // For a key listing only `a`, XConvertCase gives `a` and `A`, so a search for `A`
            // returns this key with Shift. Keys without case, such as digits, have lower == upper
            // and are left out.
            if (symbolAt(code, 1) == NoSymbol && upper == symbol && lower != upper) {
                return KeyPlace{static_cast<unsigned int>(code), true};
            }
        }
        return std::nullopt;
    }
    // Binds a keysym to a key that has none, the way an input method would deliver a character
    // the layout lacks. Spare keys are reused round-robin; a binding lasts until its key is reused.
    KeyPlace bind(KeySym symbol) {
        if (const auto found = bound.find(symbol); found != bound.end())
            return {found->second, false};
        if (spareCodes.empty())
            throw std::runtime_error("the X keyboard has no spare key to type a character with");
        // With three spare keys, the fourth new keysym takes the first key again.
        const unsigned int code = spareCodes[nextSpare++ % spareCodes.size()];
        // The keysym that had this key can no longer be typed with it, so its entry goes before
        // the new one is added.
        std::erase_if(bound, [code](const auto& entry) { return entry.second == code; });
        std::vector<KeySym> symbols(static_cast<std::size_t>(perCode), NoSymbol);
        symbols[0] = symbol;
        // The same keysym on the Shift level makes the key give the character whether or not Shift
        // is down.
        if (perCode > 1)
            symbols[1] = symbol;
        XChangeKeyboardMapping(display, static_cast<int>(code), perCode, symbols.data(), 1);
        // Waits until the server has the new mapping, so that the key press that follows is sent
        // under it.
        XSync(display, False);
        // After this, find() sees the new keysym on this key and no longer sees the replaced one.
        std::copy(symbols.begin(), symbols.end(),
                  map.begin() + static_cast<std::ptrdiff_t>((code - minCode) * perCode));
        bound[symbol] = code;
        return {code, false};
    }
    // The layout's own keys come first; the server's map is changed only for a keysym they lack.
    KeyPlace place(KeySym symbol) {
        if (const auto found = find(symbol))
            return *found;
        return bind(symbol);
    }
};

XTestInput::XTestInput(const std::string& displayName) : displayName_(displayName), state_(std::make_unique<State>()) {
    state_->display = XOpenDisplay(displayName.c_str());
    if (state_->display == nullptr)
        throw std::runtime_error("cannot open the X display " + displayName);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(state_->display, &event, &error, &major, &minor)) {
        // The destructor does not run when a constructor throws, so the connection is closed here.
        XCloseDisplay(state_->display);
        throw std::runtime_error("the X server " + displayName + " has no XTest extension");
    }
    XDisplayKeycodes(state_->display, &state_->minCode, &state_->maxCode);
    state_->readMap();
    // A key is spare only if all its levels are empty; one with a keysym on a higher level alone
    // stays untouched, since bind() overwrites the whole row.
    for (int code = state_->maxCode; code >= state_->minCode; --code) {
        bool empty = true;
        for (int level = 0; level < state_->perCode; ++level) {
            empty = empty && state_->symbolAt(static_cast<unsigned int>(code), level) == NoSymbol;
        }
        if (empty)
            state_->spareCodes.push_back(static_cast<unsigned int>(code));
    }
}

XTestInput::~XTestInput() {
    if (state_->display != nullptr)
        XCloseDisplay(state_->display);
}

ScreenRect XTestInput::screen() const {
    const int number = DefaultScreen(state_->display);
    return {0, 0, DisplayWidth(state_->display, number), DisplayHeight(state_->display, number)};
}

void XTestInput::moveTo(ScreenPoint point) {
    // Screen -1 means the screen the pointer is on. XFlush only hands the request to the server;
    // sync() is the call that waits for it to be processed.
    XTestFakeMotionEvent(state_->display, -1, point.x, point.y, CurrentTime);
    XFlush(state_->display);
}

ScreenPoint XTestInput::pointer() const {
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(state_->display, DefaultRootWindow(state_->display), &root, &child, &x, &y, &windowX, &windowY,
                  &mask);
    return {x, y};
}

void XTestInput::press(MouseButton button) {
    XTestFakeButtonEvent(state_->display, static_cast<unsigned int>(button), True, CurrentTime);
    XFlush(state_->display);
}

void XTestInput::release(MouseButton button) {
    XTestFakeButtonEvent(state_->display, static_cast<unsigned int>(button), False, CurrentTime);
    XFlush(state_->display);
}

void XTestInput::wheel(int notches, bool horizontal) {
    // X buttons 4 and 5 turn the wheel up and down, 6 and 7 scroll left and right.
    const unsigned int button = horizontal ? (notches > 0 ? 6 : 7) : (notches > 0 ? 4 : 5);
    // X has no wheel event of its own: each notch is a press and release of a button. -3 sends
    // three clicks of button 5, and 0 sends none.
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(state_->display, button, True, CurrentTime);
        XTestFakeButtonEvent(state_->display, button, False, CurrentTime);
    }
    XFlush(state_->display);
}

void XTestInput::keyCode(unsigned int code, bool pressed) {
    // Does not flush; the caller must, or the event may stay in Xlib's buffer.
    XTestFakeKeyEvent(state_->display, code, pressed ? True : False, CurrentTime);
}

namespace {

// This order is the one keys go down in; releaseModifiers() reverses it, so Control+Shift is
// pressed Control, Shift and released Shift, Control.
std::vector<KeySym> modifierSymbols(const Modifiers& modifiers) {
    std::vector<KeySym> symbols;
    if (modifiers.control)
        symbols.push_back(XK_Control_L);
    if (modifiers.alt)
        symbols.push_back(XK_Alt_L);
    if (modifiers.super)
        symbols.push_back(XK_Super_L);
    if (modifiers.shift)
        symbols.push_back(XK_Shift_L);
    return symbols;
}

}  // namespace

void XTestInput::holdModifiers(const Modifiers& modifiers) {
    for (const KeySym symbol : modifierSymbols(modifiers))
        keyCode(state_->place(symbol).code, true);
    XFlush(state_->display);
}

void XTestInput::releaseModifiers(const Modifiers& modifiers) {
    auto symbols = modifierSymbols(modifiers);
    std::reverse(symbols.begin(), symbols.end());
    for (const KeySym symbol : symbols)
        keyCode(state_->place(symbol).code, false);
    XFlush(state_->display);
}

void XTestInput::key(std::string_view name, const Modifiers& modifiers) {
    // The name is copied because XStringToKeysym needs a terminating null, which a string_view
    // does not promise.
    const KeySym symbol = XStringToKeysym(std::string(name).c_str());
    if (symbol == NoSymbol)
        throw std::invalid_argument("X knows no key named " + std::string(name));
    // Looked up before anything is pressed, so a failed lookup here leaves no key down and a new
    // binding is in place in time.
    const KeyPlace place = state_->place(symbol);
    Modifiers held = modifiers;
    // Adds the Shift the keysym needs to what the caller asked for: "Z" with control becomes
    // Control+Shift and the z key. The same set is then released, so Shift does not stay down.
    held.shift = held.shift || place.shift;
    holdModifiers(held);
    keyCode(place.code, true);
    keyCode(place.code, false);
    // Its flush also sends the two key events above, even when no modifier is held.
    releaseModifiers(held);
}

void XTestInput::character(char32_t codePoint) {
    KeySym symbol = 0;
    if (codePoint == U'\n' || codePoint == U'\r') {
        symbol = XK_Return;
    } else if (codePoint == U'\t') {
        symbol = XK_Tab;
    } else if ((codePoint >= 0x20 && codePoint <= 0x7e) || (codePoint >= 0xa0 && codePoint <= 0xff)) {
        symbol = codePoint;  // Latin-1 keysyms are their code points
    } else {
        // For example, U+20AC becomes keysym 0x010020AC.
        symbol = 0x01000000 | codePoint;  // the keysym of any other Unicode character
    }
    const KeyPlace place = state_->place(symbol);
    const Modifiers held{.shift = place.shift};
    holdModifiers(held);
    keyCode(place.code, true);
    keyCode(place.code, false);
    releaseModifiers(held);
}

Rgb XTestInput::pixel(ScreenPoint point) const {
    return grab({point.x, point.y, 1, 1}).pixels.front();
}

// The rectangle must lie within the screen and be at least one pixel each way, as XGetImage
// requires. Pixels are stored row by row, the order ScreenImage::at() indexes them in.
ScreenImage XTestInput::grab(const ScreenRect& rect) const {
    ScreenImage image{rect, {}};
    XImage* shot =
        XGetImage(state_->display, DefaultRootWindow(state_->display), rect.x, rect.y,
                  static_cast<unsigned int>(rect.width), static_cast<unsigned int>(rect.height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        throw std::runtime_error("cannot read the screen");
    image.pixels.reserve(static_cast<std::size_t>(rect.width) * rect.height);
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const unsigned long value = XGetPixel(shot, x, y);
            // The masks come from the image itself, so the conversion follows the display's own
            // pixel layout.
            image.pixels.push_back(
                {channel(value, shot->red_mask), channel(value, shot->green_mask), channel(value, shot->blue_mask)});
        }
    }
    XDestroyImage(shot);
    return image;
}

std::vector<ScreenWindow> XTestInput::topLevelWindows() const {
    Display* display = state_->display;
    const Window rootWindow = DefaultRootWindow(display);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::vector<ScreenWindow> windows;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, rootWindow, &root, &parent, &children, &count) == 0)
        return windows;
    // XQueryTree lists children from the bottom of the stack to the top; focusWindowAt() relies on
    // that order being kept.
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
            continue;
        }
        ScreenWindow window;
        // Under a window manager the root's child is the frame. The id, title and process come
        // from the client inside it, while the rectangle and the override-redirect flag come from
        // the frame.
        const Window client = clientOf(display, children[i], wmState);
        window.id = client;
        window.overrideRedirect = attributes.override_redirect != 0;
        window.title = textProperty(display, client, netName, utf8);
        // Falls back to the older WM_NAME for windows that set no UTF-8 title.
        if (window.title.empty())
            window.title = textProperty(display, client, XA_WM_NAME, XA_STRING);
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, client, pidAtom, 0, 1, False, XA_CARDINAL, &actualType, &format, &items,
                               &remaining, &data) == Success &&
            data != nullptr) {
            if (items == 1)
                window.processID = *reinterpret_cast<const long*>(data);
            XFree(data);
        }
        int x = 0;
        int y = 0;
        Window ignored = 0;
        // Translating the window's own origin gives root coordinates for the area inside its
        // border, which is what width and height measure.
        XTranslateCoordinates(display, children[i], rootWindow, 0, 0, &x, &y, &ignored);
        window.rect = {x, y, attributes.width, attributes.height};
        windows.push_back(std::move(window));
    }
    if (children != nullptr)
        XFree(children);
    return windows;
}

std::vector<ScreenWindow> XTestInput::openPopups() const {
    Display* display = state_->display;
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom tooltip = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    std::vector<ScreenWindow> popups;
    for (ScreenWindow& window : topLevelWindows()) {
        if (!window.overrideRedirect)
            continue;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        bool isTooltip = false;
        if (XGetWindowProperty(display, window.id, type, 0, 1, False, XA_ATOM, &actualType, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr) {
            // Only the first listed type is read. A window without the property is not taken for a
            // tooltip and so counts as a popup.
            isTooltip = count == 1 && *reinterpret_cast<const Atom*>(data) == tooltip;
            XFree(data);
        }
        if (!isTooltip)
            popups.push_back(std::move(window));
    }
    return popups;
}

void XTestInput::focusWindowAt(ScreenPoint point) {
    if (!openPopups().empty())
        return;
    const auto windows = topLevelWindows();
    // Walks from the top of the stack down, so where windows overlap the one in front is chosen.
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (window->overrideRedirect || !window->rect.contains(point))
            continue;
        // A window that already has the focus is left alone, which spares the program needless
        // focus events.
        if (focusedWindow() != window->id) {
            // Should the window stop being viewable, the focus reverts to whatever is under the
            // pointer.
            XSetInputFocus(state_->display, window->id, RevertToPointerRoot, CurrentTime);
            XFlush(state_->display);
        }
        return;
    }
}

unsigned long XTestInput::focusedWindow() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(state_->display, &focus, &revert);
    return focus;
}

void XTestInput::sendEcho(unsigned long window, std::uint32_t token) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(state_->display, "_VANTREL_UI_PROBE_ECHO", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(token);
    event.xclient.data.l[1] = static_cast<long>(UIProbe::kEchoMagic[0]);
    event.xclient.data.l[2] = static_cast<long>(UIProbe::kEchoMagic[1]);
    // With an empty event mask, X delivers the event to the client that created the window.
    // Requests on one connection are handled in order, so it follows the input sent before it.
    XSendEvent(state_->display, window, False, NoEventMask, &event);
    XFlush(state_->display);
}

void XTestInput::closeWindow(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(state_->display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // This is a request the program may refuse or answer with a dialog, so the window can still be
    // there afterwards.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(state_->display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(state_->display, window, False, NoEventMask, &event);
    XFlush(state_->display);
}

void XTestInput::sync() const {
    // False keeps events already queued on this connection instead of discarding them.
    XSync(state_->display, False);
}

unsigned long XTestInput::atom(const std::string& name) const {
    return XInternAtom(state_->display, name.c_str(), False);
}

}  // namespace vantrel::testing
