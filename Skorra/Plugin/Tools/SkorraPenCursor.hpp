#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel {

// The pointer shapes of the pen tool. Each is a picture of the drawing plug-in's resource bundle
// ("<name>.png") with its hot spot in points from the top-left; a surface shows the system
// crosshair instead when the picture is missing.
struct SkorraPenCursor {
    std::string imageName;
    double hotSpotX = 0;
    double hotSpotY = 0;
    // The picture's file; nothing when the bundle lacks it.
    std::optional<std::filesystem::path> imageFile;
    bool usesCrosshair() const { return !imageFile.has_value(); }
};

// Role 0 draw (also any role outside 1..3), 1 close the shape or finish, 2 add an anchor on a
// segment, 3 remove an anchor. Looked up once per process. Any thread.
const SkorraPenCursor& SkorraPenCursorForRole(int role);

}  // namespace vantrel
