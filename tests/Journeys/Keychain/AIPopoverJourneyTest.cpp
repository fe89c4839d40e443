// The AI popover of the caption tool, used while its request is still running: the prompt typed,
// run with Return, the popover closed before the provider (the tests' own fake, on 127.0.0.1)
// answers. The window must outlive the request and show its outcome when the popover opens again.
// The provider key goes to the session's keyring, which this program shares with the keychain tests.
#include "tests/Journeys/CaptionJourney.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "tests/VantrelAI/Requests/FakeProviders.hpp"

namespace vantrel {
namespace {

using namespace testing;

TEST(AIPopoverJourney, ClosingThePopoverWhileTheRequestRunsKeepsTheWindowAndItsOutcome) {
    FakeProviderServer provider;
    provider.stall();
    ScopedProviderKeys keys;
    UserFolders folders;
    UserDefaults settings("com.vantrel", folders.config() / "vantrel");
    settings.set(std::string(AIProviderEndpoints::kAnthropicBaseURLKey),
                 *UserDefaults::standard().string(std::string(AIProviderEndpoints::kAnthropicBaseURLKey)));
    settings.set(std::string(AIKeyState::kActiveProviderKey), "anthropic");
    const CaptionProject project = writeCaptionProject(folders.root(), "Interview", 1);
    seedTranscripts(folders, project, {{"Hello there friend."}});
    auto window = startCaptionWindow(folders, project);
    window->click({.text = "Edit"});

    window->click({.className = "AIButton"});
    window->click({.className = "AIPromptEditor"});
    window->type("Make every sentence shorter");
    window->key("Return");
    window->waitUntil("the request to reach the provider", [&] { return !provider.received().empty(); });

    // Closed while the provider still holds the request; then the provider fails it.
    window->key("Escape");
    window->waitForNoWidget({.className = "AIPromptEditor"});
    provider.reply(500, R"({"type":"error","error":{"type":"api_error","message":"Overloaded"}})");
    provider.release();

    // Opened again, the popover says how the run ended; the window never went away.
    window->click({.className = "AIButton"});
    const UiWidget error = window->waitForWidget({.objectName = "AIErrorLine", .enabled = true});
    EXPECT_FALSE(error.shownText().empty());
    EXPECT_FALSE(window->exitStatus()) << window->printed();
}

}  // namespace
}  // namespace vantrel
