#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// Easing curves and hold modulations of the keyframe timeline. Curve codes: 0 linear, 1 easeIn,
// 2 easeOut, 3 easeInOut, 4 elastic, 5 bounce. Modulation codes: 0 none, 1 wiggle, 2 oscillate,
// 3 handheld. Pure functions; any thread.

inline constexpr int kQVEasingCurveCount = 6;

// The eased progress of t (clamped to 0..1) along curve `curve`. Every curve maps 0 to 0 and 1 to 1.
// `intensity` (0..1, clamped) sets how strong the ease-in and ease-out curves bend and how fast the
// elastic swing dies down; `frequency` (0..1, clamped) sets how many times the elastic curve
// swings. The bounce curve ignores both. An unknown curve code is linear.
double QVApplyEasing(int curve, double t, double intensity, double frequency);

// The name shown for curve i: "Linear", "Ease In", "Ease Out", "Ease In Out", "Elastic", "Bounce";
// an empty text for a code outside 0..5.
std::string QVEasingCurveDisplayName(int curve);

// The two ends of a transition that can ease: the start (In, slow off its first keypose) and the end
// (Out, slow into its next). Ease in eases the start, ease out the end and ease in out both; linear,
// elastic, bounce and unknown codes ease neither.
bool QVEasingCurveEasesIn(int curve);
bool QVEasingCurveEasesOut(int curve);
// The curve that eases exactly these ends: linear, ease in, ease out or ease in out.
int QVEasingCurveEasing(bool in, bool out);

// The offset a hold modulation adds at `position` (0..1 across the hold) for one component.
// `cycles` is the number of swings across the whole clip; `seed` separates components and lanes so
// they do not wiggle in step. The result lies in -1..1; the caller scales it by the amplitude.
double QVModulationOffset(int modulation, double position, double clipFraction, double cycles, std::uint32_t seed);

}  // namespace vantrel
