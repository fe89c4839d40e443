/*
 * Maps what lies under the pointer to a role number, and a role number to a pointer picture with
 * its hot spot. The four pictures are looked up together on the first request and kept for the
 * process, so a file added to the bundle later goes unnoticed.
 */
#include "Skorra/Plugin/Tools/SkorraPenCursor.hpp"

#include <array>
#include <system_error>

#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Tools/SkorraPathEditController.hpp"
#include "Skorra/Plugin/Tools/SkorraPenController.hpp"

namespace vantrel {
namespace {

constexpr double kPicturePixelsPerPoint = 2.0;

SkorraPenCursor makeCursor(const char* name, double hotSpotX, double hotSpotY) {
    SkorraPenCursor cursor{name, hotSpotX, hotSpotY, std::nullopt};
    if (const auto bundle = SkorraLocalizationBundle()) {
        const auto file = *bundle / (std::string(name) + ".png");
        std::error_code error;
        // The error_code form returns false instead of throwing when the path can't be examined,
        // which leaves imageFile empty and selects the crosshair.
        if (std::filesystem::is_regular_file(file, error)) cursor.imageFile = file;
    }
    return cursor;
}

}  // namespace

std::optional<FxCursorPicture> SkorraPenCursor::picture() const {
    if (!imageFile) return std::nullopt;
    return FxCursorPicture{*imageFile, hotSpotX, hotSpotY, kPicturePixelsPerPoint};
}

const SkorraPenCursor& SkorraPenCursorForRole(int role) {
    static const std::array<SkorraPenCursor, 4> cursors = {
        makeCursor("Pen", 15, 5),
        makeCursor("PenCloseShape", 10, 5),
        makeCursor("PenAddControlPoint", 10, 5),
        makeCursor("PenX", 15, 5),
    };
    return cursors[role >= 1 && role <= 3 ? static_cast<std::size_t>(role) : 0];
}

int SkorraPenCursorRoleAt(const SkorraPenController& pen, const SkorraPathEditController& pathEdit, double x,
                          double y, bool optionHeld) {
    if (!pen.active()) {
        // Tested before the segment, because an anchor also lies on its segments and role 2 would
        // otherwise hide role 3.
        if (optionHeld && pathEdit.hitTest(x, y) == SkorraPathEditHit::anchor) return 3;
        if (pathEdit.segmentHit(x, y)) return 2;
    }
    return pen.cursorKindAt(x, y) == 1 ? 1 : 0;
}

}  // namespace vantrel
