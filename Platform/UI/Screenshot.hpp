#pragma once

#include <filesystem>

class QWidget;

namespace vantrel {

// Renders views to PNG files for review, without a display (the offscreen platform serves).
namespace Screenshot {

// Where screenshots go: VANTREL_SCREENSHOT_DIR when set, else "out/screenshots" below the current
// folder.
std::filesystem::path directory();

// Lays the widget out at its current size (its size hint when it has none), renders it with its
// children at twice the pixel density and writes a PNG, creating the folder. A popover or other
// top-level window renders the same way. False when the file cannot be written.
bool save(QWidget& widget, const std::filesystem::path& file);

}  // namespace Screenshot

}  // namespace vantrel
