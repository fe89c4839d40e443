#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

// The rules of the publishing-token form, which the publish forms of both tools open: whether a
// token is stored for the community's host, the field a new one is pasted into, Save (store or
// replace) and Remove. The form never shows a stored token, only whether there is one; what is
// typed lives only here until it reaches the keyring. The keyring calls block briefly. Main thread.
class QVCommunityTokenForm {
public:
    // The keyring, by default QVCommunityToken's; each throws an exception whose what() is for the user.
    struct Services {
        std::function<std::optional<std::string>(const std::string& apiBase)> load;
        std::function<void(const std::string& apiBase, const std::string& token)> save;
        std::function<bool(const std::string& apiBase)> remove;
    };

    // The form for the community whose API is at `apiBase`; reads whether a token is stored.
    explicit QVCommunityTokenForm(std::string apiBase, Services services = {});

    // The host the token is for ("api.github.com"); empty when the address names none.
    const std::string& host() const { return host_; }
    bool hasStoredToken() const { return stored_; }
    // "A token is stored for <host>." or "No token is stored for <host>.".
    std::string statusText() const;
    std::string explanation() const;
    std::string placeholder() const;

    void setInput(std::string typed);
    const std::string& input() const { return input_; }
    bool canSave() const { return !host_.empty() && !input_.empty(); }
    bool canRemove() const { return stored_; }

    // Stores the typed token and empties the field; on failure the field keeps it and `error` says why.
    void save();
    void remove();

    // Why the last save or removal failed; cleared by the next edit, save or removal.
    const std::optional<std::string>& error() const { return error_; }
    // What the last save or removal did ("Token saved."), until the next edit.
    const std::optional<std::string>& notice() const { return notice_; }

private:
    void readStored();

    std::string apiBase_;
    std::string host_;
    Services services_;
    bool stored_ = false;
    std::string input_;
    std::optional<std::string> error_;
    std::optional<std::string> notice_;
};

}  // namespace vantrel
