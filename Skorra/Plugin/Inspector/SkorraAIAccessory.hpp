#pragma once

class QWidget;

namespace vantrel {

class SkorraPlugin;

// The AI button of the drawing plug-in's inspector header. Main thread.
namespace SkorraAIAccessory {

// A new 22 x 22 AI button whose prompts run on the plug-in (SkorraAIPrompt, layers may be drawn)
// while it exists. The first call in the process registers the reference documents.
QWidget* view(SkorraPlugin& plugin);

}  // namespace SkorraAIAccessory

}  // namespace vantrel
