#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "VantrelAI/Panel/AIPromptExample.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class AIDraftState;
class AIKeyState;
class AIPromptRunner;
class AIRecentPrompts;

// The rules of the AI popover's action tab: what its selection line, footer and primary button
// show, what running, stopping, choosing a chip and dismissing the answer do, and the poller that
// keeps the helper's job count current while a local run is routing.
//
// It keeps no state of the run: everything lives in the shared draft state, so a tab made later
// shows the current run at once. In plug-in mode the prompt goes to the host; otherwise the
// process's prompt runner routes it. Main thread; one model per shown tab.
class AIActionTabModel : public std::enable_shared_from_this<AIActionTabModel> {
public:
    struct Inputs {
        int selectedCount = 0;
        std::string productContext;
        std::vector<AIPromptExample> examples;
        std::string placeholder;
        bool isPluginMode = false;
        std::function<void(const std::string&)> onRun;  // the prompt (plug-in) or a transform instruction
    };

    struct Services {
        AIPromptRunner* runner = nullptr;  // the process's when null
        // Hands the helper's job count to the callback on the main thread (LocalLLM's when empty).
        std::function<void(std::function<void(std::int64_t)>)> activeJobCount;
        std::chrono::milliseconds pollInterval{1500};
    };

    static std::shared_ptr<AIActionTabModel> create(AIDraftState& draft, AIRecentPrompts& recents, AIKeyState& keyState,
                                                    Inputs inputs, Services services);
    static std::shared_ptr<AIActionTabModel> create(AIDraftState& draft, AIRecentPrompts& recents, AIKeyState& keyState,
                                                    Inputs inputs);
    ~AIActionTabModel();

    const Inputs& inputs() const { return inputs_; }

    // The trimmed prompt is not empty.
    bool canRun() const;
    // The last change was applied and the field has been emptied: the green "Done".
    bool isDone() const;

    enum class PrimaryKind { routing, done, ready };
    struct PrimaryButton {
        PrimaryKind kind = PrimaryKind::ready;
        std::string label;  // the progress line while routing, "Done", or "Run"
        bool enabled = false;
    };
    PrimaryButton primaryButton() const;

    struct SelectionLine {
        bool hasSelection = false;
        std::string text;
    };
    // Nothing in plug-in mode, which has no selection.
    std::optional<SelectionLine> selectionLine() const;
    // "No model selected" or "No key for <provider>" while the active provider can't be used.
    std::optional<std::string> providerWarning() const;
    // The error line under the prompt field: the failure of the last run (errorLineText), nothing
    // while there is none.
    std::optional<std::string> errorLine() const;
    // The most characters the error line shows. A provider's error can hold a gateway's whole error
    // page; laid out whole it would stall the window and stretch the popover past the screen.
    static constexpr std::size_t kErrorLineLength = 200;
    // A failure on one line: runs of white space and line breaks become one space, and a text longer
    // than kErrorLineLength characters is cut there and ends in "…". Reads no further than it shows.
    static std::string errorLineText(std::string_view failure);
    // The job count and Stop, while a run routes on the local provider.
    bool showsLocalRunControls() const;
    std::optional<std::string> jobCountText() const;

    // Run, Return and submitting the field. Does nothing for a blank prompt, without a usable
    // provider, or while a run is under way.
    void runIfPossible();
    void stop();
    // An example's value or a recent prompt goes into the field; nothing runs.
    void choose(const std::string& prompt);
    void dismissAnswer();

    // The localised section titles and the answer card's title.
    static std::string examplesTitle();
    static std::string recentTitle();
    static std::string answerTitle();

private:
    AIActionTabModel(AIDraftState& draft, AIRecentPrompts& recents, AIKeyState& keyState, Inputs inputs,
                     Services services);
    void start();
    bool runIsUnderWay() const;
    AIPromptRunner& runner() const;
    void poll(std::uint64_t generation);

    AIDraftState& draft_;
    AIRecentPrompts& recents_;
    AIKeyState& keyState_;
    Inputs inputs_;
    Services services_;
    std::uint64_t pollGeneration_ = 0;
    bool wasRouting_ = false;
    Observable<std::string>::Subscription promptWatch_;
    Observable<bool>::Subscription routingWatch_;
};

}  // namespace vantrel
