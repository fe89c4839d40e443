/*
 * Holds the process-wide update notice and applies what the host reports to it. The two setters
 * normalise their input before it reaches the shared state: an empty version or a URL that fails
 * isValidURLString is stored as absent, so readers need to test only for presence.
 */
#include "VantrelAI/State/AIUpdateState.hpp"

#include <cctype>
#include <string_view>

namespace vantrel {

// Created on first use and never deleted, so references to it stay valid even while other statics
// are destroyed at exit.
AIUpdateState& AIUpdateState::shared() {
    static AIUpdateState* state = new AIUpdateState();
    return *state;
}

void QVAIUpdate::setCheckHandler(AIUpdateState& state, std::function<void()> handler) {
    state.onCheckRequested = std::move(handler);
}

void QVAIUpdate::setAvailableVersion(AIUpdateState& state, std::optional<std::string> version,
                                     std::optional<std::string> notesURL) {
    // The notes first: observers of the version (the banner) read them when it changes.
    if (notesURL && isValidURLString(*notesURL)) {
        state.notesURL = std::move(notesURL);
    } else {
        // A rejected URL also clears the earlier one, so old notes never stand beside a new
        // version.
        state.notesURL = std::nullopt;
    }
    if (version && !version->empty()) {
        state.availableVersion = std::move(version);
    } else {
        state.availableVersion = std::nullopt;
    }
}

bool isValidURLString(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    constexpr std::string_view allowedPunctuation = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // The length is tested before the digits are read: "%4" fails since 0 + 2 >= 2, while
            // in "a%20b" the index jumps past "20" to "b".
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                return false;
            }
            i += 2;
            continue;
        }
        // Bytes from 0x80 up are refused before isalnum, whose answer for them depends on the
        // locale.
        if (c >= 0x80 || !(std::isalnum(c) || allowedPunctuation.find(static_cast<char>(c)) != std::string_view::npos)) {
            return false;
        }
    }
    return true;
}

}  // namespace vantrel
