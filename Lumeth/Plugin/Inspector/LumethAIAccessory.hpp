#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "VantrelAI/Panel/AIUpdateCheck.hpp"
#include "VantrelAI/UI/AIBannerHost.hpp"

class QWidget;

namespace vantrel {

class AIKnowledgeRegistry;
class LumethPlugin;
class QVUpdateChecker;

// The AI button of the shader plug-in's inspector and the reference documents its prompts may
// cite. Main thread.
namespace LumethAIAccessory {

// A new AI button for the plug-in's inspector. The first call in the process registers the
// reference documents with the shared knowledge registry.
QWidget* view(LumethPlugin& plugin);

// Registers, in order: the kit's shared timeline documents, the plug-in's own "AIKnowledge"
// documents as "Lumeth", the kit's "visibility" topic as "On-Screen Controls", its audio topics as
// "Audio-Reactive", and the kit's expression catalogue as "Expression Reference". A missing
// folder leaves its registrations out.
void registerKnowledge(AIKnowledgeRegistry& registry, const std::optional<std::filesystem::path>& kitBundle,
                       const std::optional<std::filesystem::path>& pluginBundle);

// The button's update check: asks the checker, then replies with its available version and notes.
AIUpdateCheck::Check updateCheck(QVUpdateChecker& checker);

// The button's run block: sends the prompt to the plug-in while it exists, else does nothing.
AIBannerHost::RunHandler runHandler(LumethPlugin& plugin, std::string productContext);

}  // namespace LumethAIAccessory

}  // namespace vantrel
