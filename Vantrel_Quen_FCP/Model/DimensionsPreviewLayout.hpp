#pragma once

#include "Vantrel_Quen_FCP/Captions/CaptionStyleSettings.hpp"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

class AudioModel;

// What the title preview beside the caption text settings draws: the export frame fitted into the
// preview's box, and a sample caption set with the model's text style and caption style, placed
// and sized in frame pixels. The widget only paints this. Main thread (it reads the model).
namespace DimensionsPreviewLayout {

// The fixed words the sample caption is made of, in order.
inline constexpr std::array<const char*, 30> kSampleWords = {
    "The",   "quick", "brown", "fox",   "jumps", "over",   "the",   "lazy", "dog",   "nearby",
    "while", "the",   "cat",   "sleeps", "under", "a",      "warm",  "golden", "sun", "today",
    "and",   "birds", "sing",  "softly", "in",    "the",    "tall",  "green", "trees", "above"};

// A frame side from its typed text: a whole number (optional sign, digits only, within 64 bits)
// above 0, else the fallback (1920 for the width, 1080 for the height).
double frameSide(const std::string& text, double fallback);

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};
// The frame scaled to fit the box, keeping its aspect ratio; 0 by 0 for an empty box.
Size fittedFrame(Size frame, Size box);

// The sample caption: up to `maxWordsPerLine` words per line (truncated; none below 1) on one or
// two lines, the second continuing where the first stopped. A line ends early when the next word
// would make it wider than `maxLineWidth`, but its first word is always taken. Upper-cased after
// measuring when `allCaps` is set.
std::string sampleText(const CaptionStyleSettings& style, const std::function<double(std::string_view)>& measure,
                       double maxLineWidth);

// Everything the preview draws, in frame pixels unless said otherwise.
struct Picture {
    Size frame;             // the export frame
    Size fitted;            // the frame in the preview's box, in preview points
    double scale = 0;       // preview points per frame pixel
    double fontSize = 0;    // the text's size
    double lineSpacing = 0;
    double maxLineWidth = 0;
    double verticalOffset = 0;  // of the text's centre below the frame's centre
    std::string text;
};
// The picture for a box of that size, measuring with the model's font (the system font stands in
// for a font that is not installed).
Picture picture(const AudioModel& model, Size box);

}  // namespace DimensionsPreviewLayout

}  // namespace vantrel
