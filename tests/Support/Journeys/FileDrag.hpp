#pragma once

#include "tests/Support/Journeys/DrivenApp.hpp"
#include "tests/Support/Journeys/XTestInput.hpp"

#include <QMimeData>
#include <Qt>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace vantrel::testing {

// Files dragged out of a small window of this test process, as a file manager drags them, with the
// pointer through XTest and the X drag-and-drop protocol, and dropped at a point of the screen: a
// window of another program or of this process. The source window covers the screen's bottom-left
// corner, kFileDragSourceSize pixels square; keep the drop target clear of it.
//
// The pointer travels in steps, each handled by this process before the next, and lets go once the
// target has said it takes the drop where the pointer rests (or the time runs out: the drop is then made anyway, and a
// target that refuses it shows in the result). A drag still running 20 s after the release (it
// never saw the release, or the target never finished) is cancelled. Returns the action the target
// took; Qt::IgnoreAction when it took nothing. Runs this process's event loop meanwhile; main thread.
Qt::DropAction dragFilesTo(XTestInput& input, const std::vector<std::filesystem::path>& files, ScreenPoint target,
                           std::chrono::milliseconds acceptTimeout = std::chrono::seconds(20));
// The same with a payload of the test's own (the file URLs of the editing host's drag, say).
Qt::DropAction dragDataTo(XTestInput& input, std::unique_ptr<QMimeData> data, ScreenPoint target,
                          std::chrono::milliseconds acceptTimeout = std::chrono::seconds(20));

// The same onto a window of `target`, once the program has handled everything sent to it so far
// (a program still busy starting would answer the drag too late).
Qt::DropAction dropFilesOn(DrivenApp& target, const std::vector<std::filesystem::path>& files, ScreenPoint point,
                           std::chrono::milliseconds acceptTimeout = std::chrono::seconds(20));

inline constexpr int kFileDragSourceSize = 160;

}  // namespace vantrel::testing
