#pragma once

#include <array>
#include <optional>
#include <string>

namespace vantrel {

// The export frame rates the caption tool offers, each tied to the FCPXML frame duration written
// for it (whole-number rates over 100, drop-frame rates over 1001, never reduced).
enum class Framerate { fps2398, fps24, fps25, fps2997, fps30, fps50, fps5994, fps60, fps120 };

inline constexpr std::array<Framerate, 9> kAllFramerates = {Framerate::fps2398, Framerate::fps24, Framerate::fps25,
                                                            Framerate::fps2997, Framerate::fps30, Framerate::fps50,
                                                            Framerate::fps5994, Framerate::fps60, Framerate::fps120};

// The frame duration, such as "1001/24000s".
std::string rawValue(Framerate rate);
// "23.98 fps" and so on; not localised.
std::string displayName(Framerate rate);
// The exact raw value's rate; nothing for any other text.
std::optional<Framerate> framerate(const std::string& rawValue);
// A project's frame duration as a rate: the exact match, else 30 fps (no tolerance).
Framerate framerateForFrameDuration(const std::string& frameDuration);

}  // namespace vantrel
