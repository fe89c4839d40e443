/*
 * Builds the small widget that carries the AI button for a plug-in or the extension. The public
 * functions differ only in the mode they pass and in whether they install an update check first;
 * all of them end in makeButtonInternal, which gathers the arguments into the button's inputs and
 * wraps the button in a fixed-size host.
 */
#include "VantrelAI/UI/AIBannerHost.hpp"

#include "VantrelAI/State/AIUpdateState.hpp"
#include "VantrelAI/UI/AIButton.hpp"
#include "VantrelAI/UI/AIPanelContext.hpp"

#include <QHBoxLayout>
#include <QWidget>

namespace vantrel::AIBannerHost {

QWidget* makeButtonInternal(const std::string& productContext, const ExamplePairs& examplePairs,
                            const std::string& placeholder, bool isPluginMode, RunHandler onRun,
                            const AIPanelContext& context) {
    AIButton::Inputs inputs;
    inputs.selectedCount = 0;  // plug-ins have no item selection
    inputs.productContext = productContext;
    inputs.examples = AIPromptExample::fromPairs(examplePairs);
    inputs.placeholder = placeholder;  // as given: the button's own default is never used here
    inputs.isPluginMode = isPluginMode;
    inputs.onRun = std::move(onRun);
    // Created without a parent: the caller must place it in a widget tree or delete it.
    auto* host = new QWidget;
    // The button itself is 18 by 18, so centring it leaves 2 points free on each side.
    host->setFixedSize(22, 22);
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The host is the button's parent, so deleting the host deletes the button too.
    layout->addWidget(new AIButton(std::move(inputs), context, host), 0, Qt::AlignCenter);
    return host;
}

QWidget* makeButton(const std::string& productContext, const ExamplePairs& examplePairs,
                    const std::string& placeholder, RunHandler onRun) {
    return makeButtonInternal(productContext, examplePairs, placeholder, false, std::move(onRun),
                              AIPanelContext::shared());
}

QWidget* makePluginButton(const std::string& productContext, const ExamplePairs& examplePairs,
                          const std::string& placeholder, RunHandler onRun) {
    return makeButtonInternal(productContext, examplePairs, placeholder, true, std::move(onRun),
                              AIPanelContext::shared());
}

QWidget* makeStandardPluginButton(const std::string& productContext, const ExamplePairs& examplePairs,
                                  const std::string& placeholder, AIUpdateCheck::Check checkForAIUpdate,
                                  RunHandler onRun) {
    // Installed in the shared update state, so it holds for the whole process and not just for the
    // button returned here.
    AIUpdateCheck::install(AIUpdateState::shared(), std::move(checkForAIUpdate));
    return makePluginButton(productContext, examplePairs, placeholder, std::move(onRun));
}

}  // namespace vantrel::AIBannerHost
