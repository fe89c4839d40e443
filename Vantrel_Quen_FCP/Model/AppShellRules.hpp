#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// The extension's root view apart from its widgets: when the content is blurred or takes no input,
// what the header shows, and how a transcription run is started. Main thread.
namespace AppShellRules {

// The text the AI button gives the assistant about this tool.
extern const char* const kProductContext;

// A modal of the tool model is open.
bool hasOpenModal(const AudioModel& model);
// Blurred while dragging captions to the host or while a modal is open (not while processing).
bool isBlurred(const AudioModel& model);
// No input while a modal is open or a run is processing (dragging to the host blurs only).
bool blocksInput(const AudioModel& model, bool isProcessing);
// The AI button's count: the edit selection's size when there is one, else every clip on the Edit
// stage and none on the Setup stage.
std::size_t aiSelectedCount(const AudioModel& model);
// "Edit" is unavailable without clips.
std::vector<AudioModel::Stage> disabledStages(const AudioModel& model);

// Starts a run unless one is already processing: a full run ("Process", replaceAll) first clears
// the edit selection. `process` starts the coordinator. Returns whether a run started.
bool startProcessing(AudioModel& model, Observable<bool>& isProcessing, bool replaceAll,
                     const std::function<void(bool replaceAll)>& process);

}  // namespace AppShellRules

}  // namespace vantrel
