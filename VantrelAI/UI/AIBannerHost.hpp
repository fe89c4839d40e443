#pragma once

#include "VantrelAI/Panel/AIUpdateCheck.hpp"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vantrel {

struct AIPanelContext;

// How a plug-in's inspector gets its AI button: a widget of fixed 22 by 22 points holding the AI
// button, which the caller places in its own widget tree and owns. It takes only texts, pairs of
// texts and callbacks, as a plug-in hands them over.
//
// The platform's object bridge, through which a plug-in would send these by selector name, has no
// counterpart here: plug-ins call these functions directly. Main thread.
namespace AIBannerHost {

using ExamplePairs = std::vector<std::vector<std::string>>;
using RunHandler = std::function<void(const std::string&)>;

// The panel routes prompts itself and hands on transform instructions (the extension's mode).
QWidget* makeButton(const std::string& productContext, const ExamplePairs& examplePairs,
                    const std::string& placeholder, RunHandler onRun);
// The panel hands each trimmed prompt to the plug-in's agent (plug-in mode).
QWidget* makePluginButton(const std::string& productContext, const ExamplePairs& examplePairs,
                          const std::string& placeholder, RunHandler onRun);
// As makePluginButton, and the host's update check becomes the panel's, replacing any earlier one:
// its replies are applied on the main queue.
QWidget* makeStandardPluginButton(const std::string& productContext, const ExamplePairs& examplePairs,
                                  const std::string& placeholder, AIUpdateCheck::Check checkForAIUpdate,
                                  RunHandler onRun);

// The step all three share, over the given shared objects (tests hand in their own).
QWidget* makeButtonInternal(const std::string& productContext, const ExamplePairs& examplePairs,
                            const std::string& placeholder, bool isPluginMode, RunHandler onRun,
                            const AIPanelContext& context);

}  // namespace AIBannerHost

}  // namespace vantrel
