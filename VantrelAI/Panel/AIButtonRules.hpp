#pragma once

#include <array>
#include <optional>
#include <string>

namespace vantrel {

class AIDraftState;
class AIKeyState;

// What the AI button shows: its sparkle's state, its tooltip and the running animation's frame,
// all worked out from the shared key and draft state. Main thread (it reads the shared state).
namespace AIButtonRules {

enum class SparkleState { unconfigured, idle, running, done };

// The first rule that matches: no provider configured, a run under way, a change applied or an
// answer ready, otherwise idle.
SparkleState iconState(bool hasAnyKey, bool isRouting, bool didCompleteMutation, bool didAnswerQuestion);
SparkleState iconState(const AIKeyState& keyState, const AIDraftState& draft);

// The localised tooltip of each state.
std::string helpText(SparkleState state);

// The prompt field's placeholder: the host's text as given (an empty one too), else the localised
// default, which speaks of the selected transcriptions.
std::string placeholder(const std::optional<std::string>& hostPlaceholder);

// What a click does before it opens or closes the popover: it clears both done flags.
void clearDoneFlags(AIDraftState& draft);

// sRGB components, 0 to 1, opacity 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const Color&) const = default;
};
inline constexpr Color kRestColor{0.702, 0.702, 0.702};
inline constexpr Color kDoneColor{0.3, 0.85, 0.45};
inline constexpr Color kGlowColor{0.55, 0.36, 1};
// The turning gradient of the running sparkle; the first colour comes back at the end.
inline constexpr std::array<Color, 6> kGradientColors{
    Color{1, 0.42, 0.71}, Color{0.55, 0.36, 1}, Color{0.2, 0.78, 1},
    Color{0.3, 1, 0.78},  Color{1, 0.84, 0.3},  Color{1, 0.42, 0.71}};

// One frame of the running sparkle at a time in seconds: the gradient turns once every 6 s and the
// glow breathes with a period of 2 pi / 2.2 s.
struct SparkleFrame {
    double angleDegrees = 0;  // 0 up to 360
    double pulse = 0;         // 0 to 1
    double glowOpacity = 0;   // 0.35 to 0.60
    double glowRadius = 0;    // 3 to 5 points
};
SparkleFrame sparkleFrame(double seconds);

}  // namespace AIButtonRules

}  // namespace vantrel
