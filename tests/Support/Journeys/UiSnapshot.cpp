/*
 * Turns the probe's JSON into a snapshot of windows and widgets, searches it and describes it in
 * text. fromJSON() makes each widget's index its position in the list, and parent and window are
 * positions too, with -1 for none; the searches climb these links. all() applies a query's
 * conditions and find() picks one match from its result. Both return pointers into the snapshot,
 * which must outlive them and keep its widget list unchanged.
 */
#include "tests/Support/Journeys/UiSnapshot.hpp"

#include <algorithm>
#include <sstream>

namespace vantrel::testing {

namespace {

// An empty name matches every type. "Button" matches "Button" and "vantrel::Button" but not
// "PushButton", because the "::" has to stand before it.
bool typeMatches(const std::string& className, const std::string& wanted) {
    if (wanted.empty() || className == wanted)
        return true;
    return className.size() > wanted.size() + 2 && className.ends_with("::" + wanted);
}

ScreenRect rectOf(const nlohmann::json& entry) {
    return {entry.value("x", 0), entry.value("y", 0), entry.value("width", 0), entry.value("height", 0)};
}

// Right and bottom edges are exclusive, so rectangles that only touch do not overlap. {0,0,100,50}
// and {80,20,100,100} give the edges 80, 20, 100 and 50, hence {80,20,20,30}. Without an overlap
// the size is 0, never negative.
ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return {left, top, 0, 0};
    return {left, top, right - left, bottom - top};
}

// Keeps a widget's text on one line of the summary. The length counts bytes: 60 stay whole, while
// 61 become the first 60 and "...".
std::string shortened(const std::string& text, std::size_t length = 60) {
    std::string line = text.substr(0, length);
    for (char& c : line) {
        if (c == '\n')
            c = ' ';
    }
    return text.size() > length ? line + "..." : line;
}

}  // namespace

std::optional<UiWidget::Item> UiWidget::item(const std::string& wanted) const {
    // The text must match exactly and the first such item wins; the caller gets a copy.
    for (const Item& each : items) {
        if (each.text == wanted)
            return each;
    }
    return std::nullopt;
}

std::string WidgetQuery::describe() const {
    std::ostringstream out;
    const char* separator = "";
    auto field = [&](const char* name, const std::string& value) {
        // Conditions left empty are not printed, and the separator is set only after the first one
        // printed, so a query with just a class gives {class "X"}.
        if (value.empty())
            return;
        out << separator << name << " \"" << value << "\"";
        separator = ", ";
    };
    out << "{";
    field("class", className);
    field("name", objectName);
    // An empty text that was asked for is a condition of its own, unlike no text at all; field()
    // would drop it, hence "(empty)".
    if (text)
        field("text", text->empty() ? "(empty)" : *text);
    field("text containing", textContains);
    field("accessible name", accessibleName);
    field("tool tip", toolTip);
    field("inside", insideClass);
    field("window", windowTitle);
    if (inPopup)
        field("in a popup", *inPopup ? "yes" : "no");
    if (enabled)
        field("enabled", *enabled ? "yes" : "no");
    // nth counts from 0 but is shown from 1: nth 1 reads as match "2", and the default first match
    // is left out.
    if (nth > 0)
        field("match", std::to_string(nth + 1));
    out << "}";
    return out.str();
}

// A missing key takes its default, but a key holding the wrong JSON type makes the library throw.
UiSnapshot UiSnapshot::fromJSON(const nlohmann::json& description) {
    UiSnapshot snapshot;
    snapshot.activeWindow = description.value("activeWindow", -1);
    snapshot.focus = description.value("focus", -1);
    snapshot.echo = description.value("echo", 0u);
    for (const auto& entry : description.value("windows", nlohmann::json::array())) {
        snapshot.windows.push_back({entry.value("title", ""), entry.value("windowId", 0ul), entry.value("popup", false),
                                    entry.value("widget", -1)});
    }
    for (const auto& entry : description.value("widgets", nlohmann::json::array())) {
        UiWidget widget;
        widget.index = static_cast<int>(snapshot.widgets.size());
        widget.className = entry.value("class", "");
        widget.objectName = entry.value("name", "");
        // Left unset when the key is absent, so a widget without text stays distinct from one
        // showing an empty text.
        if (entry.contains("text"))
            widget.text = entry["text"].get<std::string>();
        widget.accessibleName = entry.value("accessibleName", "");
        widget.toolTip = entry.value("toolTip", "");
        widget.rect = rectOf(entry);
        widget.enabled = entry.value("enabled", true);
        widget.focused = entry.value("focus", false);
        if (entry.contains("checked"))
            widget.checked = entry["checked"].get<bool>();
        if (entry.contains("value"))
            widget.value = entry["value"].get<int>();
        widget.parent = entry.value("parent", -1);
        widget.window = entry.value("window", -1);
        widget.visibleRect = widget.rect;
        // The parent's visible rectangle is already cut by its own ancestors, so one intersection
        // clips by the whole chain. This needs parents listed before their children; otherwise the
        // widget keeps its full rectangle.
        if (widget.parent >= 0 && widget.parent < widget.index) {
            widget.visibleRect =
                intersection(widget.rect, snapshot.widgets[static_cast<std::size_t>(widget.parent)].visibleRect);
        }
        for (const auto& item : entry.value("items", nlohmann::json::array())) {
            widget.items.push_back({item.value("text", ""), rectOf(item)});
        }
        snapshot.widgets.push_back(std::move(widget));
    }
    return snapshot;
}

bool UiSnapshot::isInside(const UiWidget& widget, const UiWidget& ancestor) const {
    // Starts at the parent, so a widget is not inside itself. Only indices are compared, so both
    // widgets must come from this snapshot.
    for (int at = widget.parent; at >= 0; at = widgets[static_cast<std::size_t>(at)].parent) {
        if (at == ancestor.index)
            return true;
    }
    return false;
}

// A widget must meet every condition that is set. The result keeps the snapshot's order and
// ignores nth, which find() applies.
std::vector<const UiWidget*> UiSnapshot::all(const WidgetQuery& query) const {
    std::vector<const UiWidget*> found;
    for (const UiWidget& widget : widgets) {
        if (!typeMatches(widget.className, query.className))
            continue;
        if (!query.objectName.empty() && widget.objectName != query.objectName)
            continue;
        // Compares two optionals: a query for an empty text finds widgets whose text is empty, not
        // those without one.
        if (query.text && widget.text != query.text)
            continue;
        if (!query.textContains.empty() && widget.shownText().find(query.textContains) == std::string::npos)
            continue;
        if (!query.accessibleName.empty() && widget.accessibleName != query.accessibleName)
            continue;
        if (!query.toolTip.empty() && widget.toolTip != query.toolTip)
            continue;
        if (query.enabled && widget.enabled != *query.enabled)
            continue;
        // A widget whose window index is out of range has no window. It then fails a query by
        // window title or popup, even one asking for "not in a popup", but can still match the
        // others.
        const UiWindow* window =
            widget.window >= 0 && widget.window < static_cast<int>(windows.size()) ? &windows[widget.window] : nullptr;
        if (!query.windowTitle.empty() && (window == nullptr || window->title != query.windowTitle))
            continue;
        if (query.inPopup && (window == nullptr || window->popup != *query.inPopup))
            continue;
        if (!query.insideClass.empty()) {
            bool inside = false;
            // Any ancestor of the type will do, not just the direct parent; the widget's own type
            // does not count.
            for (int at = widget.parent; at >= 0 && !inside; at = widgets[static_cast<std::size_t>(at)].parent) {
                inside = typeMatches(widgets[static_cast<std::size_t>(at)].className, query.insideClass);
            }
            if (!inside)
                continue;
        }
        found.push_back(&widget);
    }
    return found;
}

const UiWidget* UiSnapshot::find(const WidgetQuery& query) const {
    const auto found = all(query);
    // With two matches, nth 0 and 1 give a widget and nth 2 gives null.
    return query.nth >= 0 && query.nth < static_cast<int>(found.size()) ? found[static_cast<std::size_t>(query.nth)]
                                                                        : nullptr;
}

std::string UiSnapshot::summary(std::size_t lines) const {
    std::ostringstream out;
    std::size_t written = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        out << "  window " << i << (windows[i].popup ? " (popup)" : "") << " \"" << windows[i].title << "\""
            << (static_cast<int>(i) == activeWindow ? " (active)" : "") << "\n";
    }
    for (const UiWidget& widget : widgets) {
        // Widgets with no name or text to find them by are skipped and do not use up the line
        // limit.
        if (widget.objectName.empty() && widget.shownText().empty() && widget.accessibleName.empty())
            continue;
        // The dots appear only when something is left out: with a limit of 2, the third listed
        // widget prints "..." and ends the list, while exactly two print none. Window lines are
        // not counted.
        if (++written > lines) {
            out << "  ...\n";
            break;
        }
        out << "  " << widget.className;
        if (!widget.objectName.empty())
            out << " #" << widget.objectName;
        if (!widget.accessibleName.empty())
            out << " [" << widget.accessibleName << "]";
        if (widget.text)
            out << " \"" << shortened(*widget.text) << "\"";
        out << " at " << widget.rect.x << "," << widget.rect.y << " " << widget.rect.width << "x" << widget.rect.height
            << " in window " << widget.window << (widget.enabled ? "" : " (disabled)")
            << (widget.focused ? " (focus)" : "") << "\n";
    }
    // Tests the whole snapshot, not the lines written, so a program whose widgets were all skipped
    // above does not get this line.
    if (widgets.empty())
        out << "  (no visible widget)\n";
    return out.str();
}

}  // namespace vantrel::testing
