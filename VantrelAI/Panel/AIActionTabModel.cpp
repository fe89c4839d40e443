/*
 * Works out what the action tab shows from the shared draft and key state at each call, and passes
 * the user's actions on to the host or the prompt runner. create subscribes to the prompt and to
 * the routing flag: typing clears the marks of a finished run, and a change of routing starts a
 * new chain of polls. Each chain carries a generation number, and a chain whose number is no
 * longer current ends itself. The draft, recents and key state are held by reference, so they must
 * outlive the model.
 */
#include "VantrelAI/Panel/AIActionTabModel.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Localization/AILoc.hpp"
#include "VantrelAI/Panel/AIPromptRunner.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/State/AIRecentPrompts.hpp"

namespace vantrel {

std::shared_ptr<AIActionTabModel> AIActionTabModel::create(AIDraftState& draft, AIRecentPrompts& recents,
                                                           AIKeyState& keyState, Inputs inputs, Services services) {
    // The subscriptions and the first poll wait until the shared pointer exists, because poll
    // needs weak_from_this, which is empty inside the constructor.
    std::shared_ptr<AIActionTabModel> model(
        new AIActionTabModel(draft, recents, keyState, std::move(inputs), std::move(services)));
    // The callbacks hold the model weakly; a strong hold would let its own subscription or a
    // pending timer keep a closed tab's model alive.
    std::weak_ptr<AIActionTabModel> weak = model;
    // Typing after a finished run leaves the done state; emptying the field does not.
    model->promptWatch_ = draft.prompt.subscribe([weak](const std::string& prompt) {
        auto self = weak.lock();
        if (!self || prompt.empty()) {
            return;
        }
        if (self->draft_.didCompleteMutation.get()) {
            self->draft_.didCompleteMutation = false;
        }
        if (self->draft_.didAnswerQuestion.get()) {
            self->draft_.didAnswerQuestion = false;
        }
    });
    model->wasRouting_ = draft.isRouting.get();
    model->routingWatch_ = draft.isRouting.subscribe([weak](bool now) {
        auto self = weak.lock();
        // Only a real change starts a new chain; a notification that repeats the value leaves the
        // running one alone.
        if (self && now != self->wasRouting_) {
            self->wasRouting_ = now;
            self->poll(++self->pollGeneration_);
        }
    });
    // A tab opened in the middle of a local run begins counting at once; otherwise this call
    // resets a leftover count and stops.
    model->poll(++model->pollGeneration_);
    return model;
}

std::shared_ptr<AIActionTabModel> AIActionTabModel::create(AIDraftState& draft, AIRecentPrompts& recents,
                                                           AIKeyState& keyState, Inputs inputs) {
    return create(draft, recents, keyState, std::move(inputs), Services{});
}

AIActionTabModel::AIActionTabModel(AIDraftState& draft, AIRecentPrompts& recents, AIKeyState& keyState, Inputs inputs,
                                   Services services)
    : draft_(draft), recents_(recents), keyState_(keyState), inputs_(std::move(inputs)), services_(std::move(services)) {
    if (!services_.activeJobCount) {
        services_.activeJobCount = LocalLLM::activeJobCount;
    }
}

AIActionTabModel::~AIActionTabModel() {
    // The tab leaving the screen ends its poller, and the count it showed.
    if (draft_.localJobCount.get() != 0) {
        draft_.localJobCount = 0;
    }
}

AIPromptRunner& AIActionTabModel::runner() const {
    return services_.runner != nullptr ? *services_.runner : AIPromptRunner::shared();
}

bool AIActionTabModel::canRun() const { return !trimWhitespaceAndNewlines(draft_.prompt.get()).empty(); }

// All three must hold: a prompt that could run turns the button back to "Run", and a run in
// progress shows its progress instead.
bool AIActionTabModel::isDone() const {
    return draft_.didCompleteMutation.get() && !canRun() && !draft_.isRouting.get();
}

// The runner is asked only outside plug-in mode, since there the host's agent does the work and
// the routing flag alone tells of it.
bool AIActionTabModel::runIsUnderWay() const {
    return draft_.isRouting.get() || (!inputs_.isPluginMode && runner().isRunning());
}

// The order matters: routing hides the other states, and done comes before ready. The last case
// still asks runIsUnderWay, because the runner can be running while the routing flag is off.
AIActionTabModel::PrimaryButton AIActionTabModel::primaryButton() const {
    if (draft_.isRouting.get()) {
        return {PrimaryKind::routing, draft_.routingStatus.get().value_or(AILoc("Thinking")), false};
    }
    if (isDone()) {
        return {PrimaryKind::done, AILoc("Done"), true};
    }
    return {PrimaryKind::ready, AILoc("Run"), canRun() && keyState_.activeIsConfigured() && !runIsUnderWay()};
}

std::optional<AIActionTabModel::SelectionLine> AIActionTabModel::selectionLine() const {
    if (inputs_.isPluginMode) {
        return std::nullopt;
    }
    if (inputs_.selectedCount >= 1) {
        return SelectionLine{true, AILocFormat("%lld selected \u00b7 transforms apply here",
                                               {std::to_string(inputs_.selectedCount)})};
    }
    return SelectionLine{false, AILoc("No selection \u00b7 transforms unavailable, questions still work")};
}

std::optional<std::string> AIActionTabModel::providerWarning() const {
    if (keyState_.activeIsConfigured()) {
        return std::nullopt;
    }
    const AIProvider provider = keyState_.activeProvider.get();
    // The local provider is missing a model rather than a key, hence its own text.
    if (provider == AIProvider::local) {
        return AILoc("No model selected");
    }
    return AILocFormat("No key for %@", {displayName(provider)});
}

std::optional<std::string> AIActionTabModel::errorLine() const {
    const auto& failure = draft_.routingError.get();
    if (!failure) {
        return std::nullopt;
    }
    return errorLineText(*failure);
}

std::string AIActionTabModel::errorLineText(std::string_view failure) {
    std::string line;
    std::size_t characters = 0;
    bool pendingSpace = false;
    for (const char byte : failure) {
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f') {
            // The space is only remembered here and written before the next character, so white
            // space at either end never appears. Blanks before the first character leave nothing
            // pending.
            pendingSpace = !line.empty();
            continue;
        }
        // UTF-8 continuation bytes have the form 10xxxxxx. Counting the other bytes counts code
        // points, and cutting only at those never splits one.
        const bool startsCharacter = (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        if (startsCharacter) {
            // The pending space counts too, so the cut never leaves a space before the "…".
            // Exactly 200 characters come back whole; the 201st brings the "…". With 199 written
            // and a space pending, the next character already ends the line.
            if (characters + (pendingSpace ? 1 : 0) >= kErrorLineLength) {
                return line + "…";
            }
            if (pendingSpace) {
                line += ' ';
                ++characters;
                pendingSpace = false;
            }
            ++characters;
        }
        line += byte;
    }
    return line;
}

bool AIActionTabModel::showsLocalRunControls() const {
    return draft_.isRouting.get() && keyState_.activeProvider.get() == AIProvider::local;
}

std::optional<std::string> AIActionTabModel::jobCountText() const {
    // A count of zero, as before the first answer arrives, shows no text.
    if (!showsLocalRunControls() || draft_.localJobCount.get() < 1) {
        return std::nullopt;
    }
    return AILocFormat("%lld running", {std::to_string(draft_.localJobCount.get())});
}

void AIActionTabModel::runIfPossible() {
    const std::string prompt = trimWhitespaceAndNewlines(draft_.prompt.get());
    // Tests the conditions of the "Run" button again, because Return gets here without the button.
    if (prompt.empty() || !keyState_.activeIsConfigured() || runIsUnderWay()) {
        return;
    }
    if (!inputs_.isPluginMode) {
        start();
        return;
    }
    // The host's agent does the work and reports routing, answer and completion itself.
    draft_.routingError = std::nullopt;
    // The last run's results and its cancel request are cleared before the host is called. Done
    // afterwards, this would wipe whatever the host reports from within onRun, and a cancel
    // request left standing could stop the new run.
    draft_.didCompleteMutation = false;
    draft_.didAnswerQuestion = false;
    draft_.cancelRequested = false;
    recents_.record(prompt);
    if (inputs_.onRun) {
        inputs_.onRun(prompt);
    }
}

void AIActionTabModel::start() {
    // Outside plug-in mode onRun is handed to the runner, not called here with the prompt.
    runner().start(trimWhitespaceAndNewlines(draft_.prompt.get()), inputs_.selectedCount, inputs_.productContext,
                   inputs_.onRun);
}

// A host's run in plug-in mode stops the same way: its agent reads the cancel request.
void AIActionTabModel::stop() { runner().stop(); }

// Setting the prompt also notifies the watcher from create, so choosing a chip after a finished
// run leaves the done state.
void AIActionTabModel::choose(const std::string& prompt) { draft_.prompt = prompt; }

void AIActionTabModel::dismissAnswer() { draft_.pendingAnswer = std::nullopt; }

std::string AIActionTabModel::examplesTitle() { return AILoc("Examples"); }
std::string AIActionTabModel::recentTitle() { return AILoc("Recent"); }
std::string AIActionTabModel::answerTitle() { return AILoc("Vesk's answer"); }

// One step of a chain: asks for the count, then schedules itself with the same generation. If a
// run ends and another starts within one interval, the old timer is still pending; its outdated
// number makes it stop, so two chains never go on side by side.
void AIActionTabModel::poll(std::uint64_t generation) {
    if (generation != pollGeneration_) {
        return;  // a newer poller took over
    }
    // Ends the chain by not scheduling again, and clears the count. The next change of the routing
    // flag starts a new one.
    if (!draft_.isRouting.get() || keyState_.activeProvider.get() != AIProvider::local) {
        if (draft_.localJobCount.get() != 0) {
            draft_.localJobCount = 0;
        }
        return;
    }
    std::weak_ptr<AIActionTabModel> weak = weak_from_this();
    services_.activeJobCount([weak, generation](std::int64_t count) {
        auto self = weak.lock();
        // The answer can arrive after the run has ended or a newer chain has begun; writing it
        // then would bring back a count already cleared.
        if (self && generation == self->pollGeneration_ && self->draft_.isRouting.get()) {
            self->draft_.localJobCount = static_cast<int>(count);
        }
    });
    // Scheduled without waiting for the answer above, so a slow or lost one doesn't stop the
    // polling.
    DispatchQueue::main().after(services_.pollInterval, [weak, generation] {
        if (auto self = weak.lock()) {
            self->poll(generation);
        }
    });
}

}  // namespace vantrel
