/*
 * Turns help markup into runs of plain text and key caps, and answers whether a guide can start
 * and which subtitle it shows. QVHelpMarkupRuns finds the key tags first and hands each stretch to
 * append, which decodes the entities. Because decoding comes last, an escaped tag stays visible
 * text and cannot open a key cap. The plain-text form joins the same runs, so both forms read a
 * text alike.
 */
#include "VantrelKit/QVHelpContent.hpp"

namespace vantrel {

namespace {

constexpr std::string_view kOpenKey = "<kbd>";
constexpr std::string_view kCloseKey = "</kbd>";

// Decodes in one pass and never rescans its output, so an escaped ampersand followed by "lt;"
// stays those characters instead of becoming a less-than sign.
std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (text.substr(i, 4) == "&lt;") {
                out += '<';
                // Skips three of the entity's four characters; the loop's own increment skips the
                // last.
                i += 3;
                continue;
            }
            if (text.substr(i, 4) == "&gt;") {
                out += '>';
                i += 3;
                continue;
            }
            if (text.substr(i, 5) == "&amp;") {
                out += '&';
                i += 4;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void append(std::vector<QVHelpRun>& runs, std::string_view text, bool isKey) {
    if (text.empty()) return;
    std::string decoded = decodeEntities(text);
    // Plain stretches split by an empty key cap join into one run, while neighbouring key caps
    // stay separate.
    if (!runs.empty() && runs.back().isKey == isKey && !isKey) {
        runs.back().text += decoded;
        return;
    }
    runs.push_back({std::move(decoded), isKey});
}

}  // namespace

std::vector<QVHelpRun> QVHelpMarkupRuns(std::string_view markup) {
    std::vector<QVHelpRun> runs;
    std::size_t position = 0;
    while (position < markup.size()) {
        // For "Hold" plus a space and an Alt key cap, open is 5, start 10, close 13 and the next
        // position 19.
        const std::size_t open = markup.find(kOpenKey, position);
        if (open == std::string_view::npos) {
            append(runs, markup.substr(position), false);
            break;
        }
        append(runs, markup.substr(position, open - position), false);
        const std::size_t start = open + kOpenKey.size();
        const std::size_t close = markup.find(kCloseKey, start);
        append(runs, markup.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start),
               true);
        if (close == std::string_view::npos) break;
        position = close + kCloseKey.size();
    }
    return runs;
}

std::string QVHelpMarkupPlainText(std::string_view markup) {
    std::string out;
    for (const QVHelpRun& run : QVHelpMarkupRuns(markup)) out += run.text;
    return out;
}

std::vector<QVHelpShortcut> QVSharedOnScreenControlShortcuts() {
    return {
        QVHelpShortcut::shortcutWithKeysMarkup("Drag", "Move a point, ring or box in the viewer; one drag is one undo step"),
        QVHelpShortcut::shortcutWithKeysMarkup("<kbd>Ctrl</kbd> + drag", "Finer box handles; points move without snapping"),
        QVHelpShortcut::shortcutWithKeysMarkup("<kbd>Shift</kbd> + drag a ring", "Switch the ring's link"),
        QVHelpShortcut::shortcutWithKeysMarkup("<kbd>Alt</kbd> + click", "Hide a control"),
        QVHelpShortcut::shortcutWithKeysMarkup("Hold <kbd>Alt</kbd>", "Show hidden controls for a moment"),
    };
}

QVHelpGuide QVHelpGuide::guideWithTitle(std::string title, std::string subtitle, std::function<void()> onStart) {
    QVHelpGuide guide;
    guide.title_ = std::move(title);
    guide.subtitle_ = std::move(subtitle);
    guide.onStart_ = std::move(onStart);
    return guide;
}

const std::string& QVHelpGuide::subtitleToShow() const {
    return !isEnabled() && !disabledSubtitle_.empty() ? disabledSubtitle_ : subtitle_;
}

// Asks the enabled provider again at this moment. A guide without a start function still returns
// true, and completion is left to markCompleted.
bool QVHelpGuide::start() const {
    if (!isEnabled()) return false;
    if (onStart_) onStart_();
    return true;
}

}  // namespace vantrel
