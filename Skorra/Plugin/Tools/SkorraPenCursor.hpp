#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel {

class SkorraPathEditController;
class SkorraPenController;

// The pointer shapes of the pen tool. Each is a picture of the drawing plug-in's resource bundle
// ("<name>.png", 24 x 24 points drawn at 2 pixels per point) with its hot spot in points from the
// top-left; a surface shows the system crosshair instead when the picture is missing.
struct SkorraPenCursor {
    std::string imageName;
    double hotSpotX = 0;
    double hotSpotY = 0;
    // The picture's file; nothing when the bundle lacks it.
    std::optional<std::filesystem::path> imageFile;
    bool usesCrosshair() const { return !imageFile.has_value(); }
    // The pointer a surface shows; nothing when it shows the crosshair.
    std::optional<FxCursorPicture> picture() const;
};

// Role 0 draw (also any role outside 1..3), 1 close the shape or finish, 2 add an anchor on a
// segment, 3 remove an anchor. Looked up once per process. Any thread.
const SkorraPenCursor& SkorraPenCursorForRole(int role);

// The role of the pointer at a surface point while the pen tool is active. With no run under way:
// remove over an anchor of the selected layer while Option is held, else add over one of its
// segments (what a click there would do). Otherwise close near an end of the path being drawn,
// else draw. Main thread, as the tools.
int SkorraPenCursorRoleAt(const SkorraPenController& pen, const SkorraPathEditController& pathEdit, double x,
                          double y, bool optionHeld);

}  // namespace vantrel
