#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// What a plug-in's help panel shows: sections of tips and keyboard shortcuts, and guides (tours)
// the user can start. Texts are markup: plain text in which "<kbd>...</kbd>" marks a key cap and
// "&lt;", "&gt;" and "&amp;" stand for their characters; any other tag is shown as written, so a
// text never changes how the panel itself is built. Main thread.

// One piece of a markup text: plain text or a key cap.
struct QVHelpRun {
    std::string text;
    bool isKey = false;
    bool operator==(const QVHelpRun&) const = default;
};
// The runs of a markup text, in order; an unclosed "<kbd>" runs to the end of the text.
std::vector<QVHelpRun> QVHelpMarkupRuns(std::string_view markup);
// The text without markup, key caps as their plain text.
std::string QVHelpMarkupPlainText(std::string_view markup);

struct QVHelpShortcut {
    std::string keysMarkup;
    std::string descMarkup;
    static QVHelpShortcut shortcutWithKeysMarkup(std::string keys, std::string description) {
        return {std::move(keys), std::move(description)};
    }
};

struct QVHelpSection {
    std::string title;
    std::string tipMarkup;
    std::vector<QVHelpShortcut> shortcuts;
    std::string icon;  // a symbol name; none when empty

    static QVHelpSection sectionWithTitle(std::string title, std::string tipMarkup,
                                          std::vector<QVHelpShortcut> shortcuts) {
        return {std::move(title), std::move(tipMarkup), std::move(shortcuts), {}};
    }
    void setIcon(std::string symbol) { icon = std::move(symbol); }
};

// The on-screen-control shortcuts every plug-in's help lists, in the kit's words.
std::vector<QVHelpShortcut> QVSharedOnScreenControlShortcuts();

// A guided tour the panel offers. It may be unavailable for now (the enabled provider says so),
// when it shows its disabled subtitle instead and cannot start; once completed it is marked so.
class QVHelpGuide {
public:
    static QVHelpGuide guideWithTitle(std::string title, std::string subtitle, std::function<void()> onStart);

    const std::string& title() const { return title_; }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    void setEnabledProvider(std::function<bool()> provider) { enabledProvider_ = std::move(provider); }
    void setDisabledSubtitle(std::string subtitle) { disabledSubtitle_ = std::move(subtitle); }
    bool isEnabled() const { return !enabledProvider_ || enabledProvider_(); }
    // The subtitle to show now: the disabled one while the guide cannot start (when it has one).
    const std::string& subtitleToShow() const;
    // Runs the guide's start; false, without running it, while it is disabled.
    bool start() const;
    void markCompleted() { completed_ = true; }
    bool completed() const { return completed_; }

private:
    std::string title_, subtitle_, disabledSubtitle_, identifier_;
    std::function<void()> onStart_;
    std::function<bool()> enabledProvider_;
    bool completed_ = false;
};

}  // namespace vantrel
