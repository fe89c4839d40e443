/*
 * Holds the state of a form that tests, stores and deletes the active provider's API key. A save
 * goes from the main thread to a background queue, where the key is validated and then stored, and
 * back to the main thread, where the outcome is put into status and savedKeyExists. A generation
 * number, raised by each refreshState, ties an outcome to the form it was started from. A change
 * of provider runs refreshState, and so makes a save still under way belong to an older form.
 */
#include "VantrelAI/Panel/AIConfigTabModel.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Keychain/AIKeyValidator.hpp"
#include "VantrelAI/Keychain/AIKeychain.hpp"
#include "VantrelAI/Localization/AILoc.hpp"

namespace vantrel {

std::shared_ptr<AIConfigTabModel> AIConfigTabModel::create(AIKeyState& keyState, Services services) {
    // The constructor is private, so make_shared can't be used. The subscription is made here, not
    // in the constructor, because a weak pointer to the model exists only once a shared_ptr owns
    // it.
    std::shared_ptr<AIConfigTabModel> model(new AIConfigTabModel(keyState, std::move(services)));
    std::weak_ptr<AIConfigTabModel> weak = model;
    // A new provider resets the form; picking the one shown again does not.
    model->shownProvider_ = keyState.activeProvider.get();
    model->providerWatch_ = keyState.activeProvider.subscribe([weak](AIProvider now) {
        auto self = weak.lock();
        // The weak pointer keeps the subscription from holding the model alive; after the model
        // has gone the callback does nothing.
        if (self && now != self->shownProvider_) {
            self->shownProvider_ = now;
            self->refreshState();
        }
    });
    model->refreshState();
    return model;
}

std::shared_ptr<AIConfigTabModel> AIConfigTabModel::create(AIKeyState& keyState) {
    return create(keyState, Services{});
}

AIConfigTabModel::AIConfigTabModel(AIKeyState& keyState, Services services)
    : keyState_(keyState), services_(std::move(services)) {
    // Each service is filled in on its own, so a caller can replace one and keep the keychain and
    // validator defaults for the others.
    if (!services_.validate) {
        services_.validate = [](const std::string& key, AIProvider provider) { AIKeyValidator::validate(key, provider); };
    }
    if (!services_.save) {
        services_.save = [](const std::string& key, AIProvider provider) { AIKeychain::save(key, provider); };
    }
    if (!services_.load) {
        services_.load = [](AIProvider provider) { return AIKeychain::load(provider); };
    }
    if (!services_.remove) {
        services_.remove = [](AIProvider provider) { AIKeychain::deleteKey(provider); };
    }
}

AIProvider AIConfigTabModel::provider() const { return keyState_.activeProvider.get(); }

std::string AIConfigTabModel::placeholder() const {
    if (savedKeyExists.get()) {
        return AILoc("Saved - paste to replace");
    }
    // A provider without a prefix hint puts an empty text in the place of %@.
    return AILocFormat("Paste %@\u2026", {keyPrefixHint(provider()).value_or("")});
}

std::optional<AIConfigTabModel::StatusLine> AIConfigTabModel::statusLine() const {
    switch (status.get().kind) {
    case Status::Kind::idle:
        return std::nullopt;
    case Status::Kind::validating:
        return StatusLine{AILoc("Testing connection"), "ellipsis.circle", StatusLine::Tone::secondary};
    case Status::Kind::success:
        return StatusLine{AILoc("Key works"), "checkmark.circle.fill", StatusLine::Tone::success};
    case Status::Kind::failure:
        return StatusLine{status.get().message, "xmark.circle.fill", StatusLine::Tone::failure};
    }
    return std::nullopt;
}

void AIConfigTabModel::refreshState() {
    // Raised before anything else, so a save begun earlier no longer matches this form. Creation
    // makes it 1; a switch of provider during a test makes it 2, and the outcome that carries 1 is
    // not shown.
    ++formGeneration_;
    status = Status{};
    keyInput_.clear();
    bool exists = false;
    try {
        // Only the presence of a key is kept; the loaded text is dropped at once.
        exists = services_.load(provider()).has_value();
    } catch (const std::exception&) {
        // An unreadable keyring shows as no stored key; saving reports its failure.
    }
    savedKeyExists = exists;
}

void AIConfigTabModel::saveWithValidation(std::function<void()> finished) {
    // The key and the provider are taken once: the test and the store use this pair, whatever the
    // form shows by the time they run.
    const std::string key = keyInput_;
    const AIProvider testedProvider = provider();
    const std::uint64_t form = formGeneration_;
    // While validating, isFieldEnabled is false, which also turns off Save and Delete until an
    // outcome or a refresh changes the status.
    status = Status{Status::Kind::validating, {}};

    std::weak_ptr<AIConfigTabModel> weak = weak_from_this();
    // The job takes copies of the key, the provider and both services, so it needs the model only
    // to show the outcome.
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([weak, key, testedProvider, form, validate = services_.validate, save = services_.save,
                finished = std::move(finished)] {
            std::optional<std::string> failure;
            try {
                // Validate must come first: when it throws, save is skipped and the stored key
                // stays as it was. An exception from either call ends up as the same kind of
                // failure text.
                validate(key, testedProvider);
                save(key, testedProvider);
            } catch (const std::exception& error) {
                failure = error.what();
            }
            // The form's fields and observables are used on the main thread, so the outcome is
            // applied there and not on the worker.
            DispatchQueue::main().async([weak, form, failure, finished] {
                auto self = weak.lock();
                if (self && form == self->formGeneration_) {
                    if (failure) {
                        // The typed key stays in the field after a failure, so the user can
                        // correct it and save again.
                        self->status = Status{Status::Kind::failure, *failure};
                    } else {
                        self->keyInput_.clear();
                        self->savedKeyExists = true;
                        self->status = Status{Status::Kind::success, {}};
                    }
                } else if (self) {
                    // The form shows another provider (or was reset) by now: it reads the keychain afresh.
                    self->refreshState();
                }
                // Runs after a success or a failure, and also when the model is gone or its form
                // has changed, so it says only that the attempt is over.
                if (finished) {
                    finished();
                }
            });
        });
}

void AIConfigTabModel::deleteKey() {
    try {
        // When remove throws, the next two lines are skipped, so savedKeyExists keeps its value
        // and Delete stays on show beside the error.
        services_.remove(provider());
        savedKeyExists = false;
        status = Status{};
    } catch (const std::exception& error) {
        status = Status{Status::Kind::failure, AILocFormat("Couldn't delete: %@", {error.what()})};
    }
}

std::string AIConfigTabModel::keyLabel() { return AILoc("API Key"); }
std::string AIConfigTabModel::getKeyTitle() { return AILoc("Get a key"); }
std::string AIConfigTabModel::deleteTitle() { return AILoc("Delete"); }
std::string AIConfigTabModel::saveTitle() { return AILoc("Save"); }

}  // namespace vantrel
