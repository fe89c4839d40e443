/*
 * Keeps the state behind the token form: whether a token is stored, the typed text, and one error
 * or notice. The constructor derives the host and asks the keyring once; after that the stored
 * flag follows the form's own successful saves and removals without another read. An address
 * without a host turns off the lookup, saving and removal.
 */
#include "VantrelKit/QVCommunityTokenForm.hpp"

#include "VantrelKit/QVCommunityToken.hpp"

#include <exception>

namespace vantrel {

namespace {

// Fills in each missing service on its own, so a caller can replace one and keep the real keyring
// for the others.
QVCommunityTokenForm::Services withDefaults(QVCommunityTokenForm::Services services) {
    if (!services.load) services.load = [](const std::string& apiBase) { return QVCommunityToken::load(apiBase); };
    if (!services.save) {
        services.save = [](const std::string& apiBase, const std::string& token) { QVCommunityToken::save(apiBase, token); };
    }
    if (!services.remove) services.remove = [](const std::string& apiBase) { return QVCommunityToken::remove(apiBase); };
    return services;
}

}  // namespace

QVCommunityTokenForm::QVCommunityTokenForm(std::string apiBase, Services services)
    : apiBase_(std::move(apiBase)), services_(withDefaults(std::move(services))) {
    if (const auto origin = QVCommunityToken::originOf(apiBase_)) host_ = origin->substr(origin->find("://") + 3);
    readStored();
}

void QVCommunityTokenForm::readStored() {
    if (host_.empty()) return;
    try {
        // Only the presence of a token is kept; the token itself is dropped at once.
        stored_ = services_.load(apiBase_).has_value();
    } catch (const std::exception& failure) {
        // The form still opens when the keyring fails: the flag stays false and the message is
        // shown as the error.
        error_ = failure.what();
    }
}

std::string QVCommunityTokenForm::statusText() const {
    if (host_.empty()) {
        return "The community repository's address in the settings names no host, so no token can be kept for it.";
    }
    return (stored_ ? "A token is stored for " : "No token is stored for ") + host_ + ".";
}

std::string QVCommunityTokenForm::explanation() const {
    const std::string host = host_.empty() ? std::string("the community's host") : host_;
    return "Publishing a shader or a caption template opens a pull request in the community repository on " + host +
           ". It needs a GitHub access token of your own that may open pull requests there. The token stays in your "
           "desktop keyring and is sent to " + host + " only.";
}

std::string QVCommunityTokenForm::placeholder() const {
    return stored_ ? "Paste a new token to replace it" : "Paste your token";
}

void QVCommunityTokenForm::setInput(std::string typed) {
    input_ = std::move(typed);
    error_.reset();
    notice_.reset();
}

void QVCommunityTokenForm::save() {
    if (!canSave()) return;
    error_.reset();
    notice_.reset();
    // The typed text is checked here and not while typing, so canSave can be true for text that is
    // then refused.
    const auto token = QVCommunityToken::cleaned(input_);
    if (!token) {
        error_ = "A token is one word of letters, digits and symbols, at most " +
                 std::to_string(QVCommunityToken::kMaximumLength) +
                 " characters. Copy it again and paste it without other text.";
        return;
    }
    try {
        services_.save(apiBase_, *token);
    } catch (const std::exception& failure) {
        error_ = failure.what();
        return;
    }
    // Read before the flag is set, since it decides between the two notices.
    const bool replaced = stored_;
    stored_ = true;
    // Reached only after the keyring took the token, so a failed save leaves the text in the field
    // for another try.
    input_.clear();
    notice_ = replaced ? "Token replaced." : "Token saved.";
}

void QVCommunityTokenForm::remove() {
    if (!canRemove()) return;
    error_.reset();
    notice_.reset();
    try {
        // The result is not needed: false means there was no token, and the form ends in the same
        // state.
        services_.remove(apiBase_);
    } catch (const std::exception& failure) {
        error_ = failure.what();
        return;
    }
    stored_ = false;
    notice_ = "Token removed.";
}

}  // namespace vantrel
