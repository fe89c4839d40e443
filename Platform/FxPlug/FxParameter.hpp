#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

using FxParameterID = std::uint32_t;

// Flags a plug-in gives a parameter; combine with |. The numbers are the ones plug-ins store and
// pass, so hidden and not-animatable together are 3.
namespace FxParameterFlags {
constexpr std::uint32_t none = 0;
constexpr std::uint32_t hidden = 1u << 0;
constexpr std::uint32_t notAnimatable = 1u << 1;
constexpr std::uint32_t disabled = 1u << 2;
constexpr std::uint32_t collapsed = 1u << 3;  // a group shown closed
constexpr std::uint32_t dontSave = 1u << 4;
}  // namespace FxParameterFlags

struct FxColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const FxColor&) const = default;
};

// A point in the image's normalised space: (0, 0) bottom-left, (1, 1) top-right.
struct FxPoint {
    double x = 0, y = 0;
    bool operator==(const FxPoint&) const = default;
};

enum class FxParameterKind {
    floatSlider,
    intSlider,
    angleSlider,    // degrees
    percentSlider,  // 0..100 shown, stored as given
    toggle,
    popupMenu,      // an int index into menuEntries
    color,
    point,
    string,
    custom,         // plug-in-owned data, kept as text (JSON or base64 blobs)
    imageReference, // a well the user drops an image or clip into
    group,
};

const char* fxParameterKindName(FxParameterKind kind);

// The value of one parameter; which alternative depends on the kind: double for float, angle and
// percent; int64 for int and popup; bool for toggle; FxColor; FxPoint; string for string and
// custom; monostate for image references and groups.
using FxParameterValue = std::variant<std::monostate, double, std::int64_t, bool, FxColor, FxPoint, std::string>;

// What a plug-in declared for one parameter.
struct FxParameterDefinition {
    FxParameterID parameterID = 0;
    FxParameterKind kind = FxParameterKind::floatSlider;
    std::string name;
    FxParameterValue defaultValue;
    double minimum = 0, maximum = 0;              // numeric kinds
    double sliderMinimum = 0, sliderMaximum = 0;  // the slider's range inside min..max
    double delta = 0;                             // slider step
    std::vector<std::string> menuEntries;         // popup menus
    std::uint32_t flags = FxParameterFlags::none;
    std::optional<FxParameterID> parentGroup;     // the enclosing group, when inside one
};

}  // namespace vantrel
