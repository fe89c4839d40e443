#pragma once

#include "tests/Support/Journeys/XTestInput.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

// One visible widget as the program shows it (Platform/UI/UIProbe's description).
struct UiWidget {
    struct Item {  // a tab, a menu action or a row of an item view
        std::string text;
        ScreenRect rect;
    };
    int index = -1;         // in UiSnapshot::widgets
    std::string className;  // the C++ type, "vantrel::SentenceTextField"
    std::string objectName;
    std::optional<std::string> text;  // what a label, button, field or editor shows
    std::string accessibleName;
    std::string toolTip;
    ScreenRect rect;
    // The part of `rect` its ancestors leave in view (a row scrolled half out of its list shows its
    // other half); empty when none is.
    ScreenRect visibleRect;
    bool enabled = true;
    bool focused = false;
    std::optional<bool> checked;
    std::optional<int> value;
    int parent = -1;
    int window = -1;
    std::vector<Item> items;

    // The centre of the part in view, where a user clicks it.
    ScreenPoint center() const { return visibleRect.center(); }
    std::string shownText() const { return text.value_or(""); }
    // The item whose text is `text`; nothing when none is.
    std::optional<Item> item(const std::string& text) const;
};

struct UiWindow {
    std::string title;
    unsigned long windowId = 0;
    bool popup = false;
    int widget = -1;  // its top-level widget in UiSnapshot::widgets
};

// What to look for. Every field given must match; an empty string matches anything.
struct WidgetQuery {
    std::string className;  // the whole C++ type or its last part: "SentenceTextField"
    std::string objectName;
    std::optional<std::string> text;  // the whole text
    std::string textContains;
    std::string accessibleName;
    std::string toolTip;
    std::string insideClass;  // an ancestor's type, like className
    std::string windowTitle;
    std::optional<bool> inPopup;
    std::optional<bool> enabled;
    int nth = 0;  // which of the matches, in tree order

    // For messages: `{class SentenceTextField, text "Hello"}`.
    std::string describe() const;
};

// Every visible widget of a program at one moment, in tree order (a widget before its children,
// top-level windows in the order Qt lists them).
struct UiSnapshot {
    std::vector<UiWindow> windows;
    std::vector<UiWidget> widgets;
    int activeWindow = -1;
    int focus = -1;  // the widget with the keyboard focus
    std::uint32_t echo = 0;

    static UiSnapshot fromJSON(const nlohmann::json& description);

    std::vector<const UiWidget*> all(const WidgetQuery& query) const;
    // The query's nth match; nullptr when there is none.
    const UiWidget* find(const WidgetQuery& query) const;
    const UiWidget* focused() const { return focus >= 0 ? &widgets[static_cast<std::size_t>(focus)] : nullptr; }
    bool isInside(const UiWidget& widget, const UiWidget& ancestor) const;
    // The windows and the widgets that have a name or show text, one a line, for messages when a
    // wait gives up; at most `lines` lines.
    std::string summary(std::size_t lines = 80) const;
};

}  // namespace vantrel::testing
