#pragma once

// The caption tool in quen-window for a journey: a project of its own whose clips play a real
// sound file, transcripts seeded into the window's data folder as an earlier run would have left
// them, the generated stand-in speech model installed where downloaded models go, and the window
// started on the project. What the journeys read back afterwards (the transcript store, written
// files) they read with the tool's own code from the same folder.
#include "tests/Support/Journeys/Journey.hpp"

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {

struct CaptionProject {
    std::filesystem::path file;
    std::string name;
    std::vector<FCPXMLParser::AudioClip> clips;  // the dialogue clips, as the tool reads them
    double durationSeconds = 0;
};

// A project named `name` in `folder` with `clipCount` dialogue clips of two seconds each, one after
// the other, all cut from one tone file written beside it.
CaptionProject writeCaptionProject(const std::filesystem::path& folder, const std::string& name, int clipCount);

// Runs `work` with this process's data and settings folders set to the user's, so the tool's own
// code (the transcript store, the model manager) reads and writes where the window does.
void asUser(const UserFolders& folders, const std::function<void()>& work);

// Stores a transcript for each clip: the sentences given for it, their words spread over the clip.
void seedTranscripts(const UserFolders& folders, const CaptionProject& project,
                     const std::vector<std::vector<std::string>>& sentencesPerClip);

// Installs the generated stand-in for the speech model the tool picks by default (random weights:
// every step runs for real, the words it hears are random).
void installStandInSpeechModel(const UserFolders& folders);

// quen-window on the project (given on its command line), at the screen position and size given.
std::unique_ptr<ProgramApp> startCaptionWindow(const UserFolders& folders, const CaptionProject& project,
                                               ScreenPoint position = {0, 0});

// The sentence edits the window stored for a clip, as a fresh store reads them from the folder:
// each edited sentence's text, its words joined by spaces.
std::vector<std::string> storedSentenceEdits(const UserFolders& folders, const FCPXMLParser::AudioClip& clip);

}  // namespace vantrel::testing
