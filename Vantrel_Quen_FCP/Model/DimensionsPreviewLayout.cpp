/*
 * Works out the geometry, text metrics and sample caption of the title preview. picture drives the
 * other functions: it reads the frame from the typed export size, fits it into the box, derives
 * font size and line width from the frame, then has sampleText break the words with that font's
 * measurements. Text values stay in frame pixels and only the scale depends on the box, so
 * resizing the preview does not move the line breaks.
 */
#include "Vantrel_Quen_FCP/Model/DimensionsPreviewLayout.hpp"

#include "Platform/Fonts/TextMeasurer.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel::DimensionsPreviewLayout {

namespace {

// The text size is given for a frame 1080 pixels high; below 2 pixels nothing is legible.
constexpr double kReferenceFrameHeight = 1080;
constexpr double kSmallestFontSize = 2;
constexpr double kLineSpacingFactor = 0.3;

}  // namespace

double frameSide(const std::string& text, double fallback) {
    // A side of 0 or less has no aspect ratio to draw; it falls back like a text that is not a
    // number (the export does the same).
    const auto value = FCPXMLNumbers::parseInt64(text);
    return value && *value > 0 ? static_cast<double>(*value) : fallback;
}

Size fittedFrame(Size frame, Size box) {
    // Keeps the divisions below away from zero; picture then ends up with a scale of 0.
    if (box.width <= 0 || box.height <= 0 || frame.width <= 0 || frame.height <= 0) {
        return {};
    }
    const double aspect = frame.width / frame.height;
    // A frame proportionally wider than the box fills its width, any other its height. In a 300 by
    // 300 box, 1920 by 1080 becomes 300 by 168.75 and 1080 by 1920 becomes 168.75 by 300.
    if (aspect > box.width / box.height) {
        return {box.width, box.width / aspect};
    }
    return {box.height * aspect, box.height};
}

std::string sampleText(const CaptionStyleSettings& style, const std::function<double(std::string_view)>& measure,
                       double maxLineWidth) {
    const double words = std::trunc(style.maxWordsPerLine);
    // Written as a negation so that NaN also returns here, before the cast to an unsigned integer.
    if (!(words >= 1)) {
        return {};
    }
    // Capping at the number of sample words before the cast keeps a huge setting within range.
    const auto perLine = static_cast<std::size_t>(std::min(words, double(kSampleWords.size())));
    std::size_t next = 0;
    std::string result;
    for (int line = 0; line < lineCount(style.captionLines); ++line) {
        std::string text;
        std::size_t taken = 0;
        while (taken < perLine && next < kSampleWords.size()) {
            const std::string candidate = taken == 0 ? std::string(kSampleWords[next])
                                                     : text + " " + kSampleWords[next];
            // The first word skips the width check; otherwise a word wider than the line would
            // never be consumed and every line would stay empty.
            if (taken > 0 && measure(candidate) > maxLineWidth) {
                break;
            }
            text = candidate;
            ++next;
            ++taken;
        }
        // The words can run out on the first line, and the second then adds no trailing line
        // break.
        if (taken > 0) {
            result += (result.empty() ? "" : "\n") + text;
        }
    }
    return style.allCaps ? uppercased(result) : result;
}

Picture picture(const AudioModel& model, Size box) {
    Picture picture;
    picture.frame = {frameSide(model.exportWidth.get(), 1920), frameSide(model.exportHeight.get(), 1080)};
    picture.fitted = fittedFrame(picture.frame, box);
    // frameSide gives a side above 0 here, so the division is defined.
    picture.scale = picture.fitted.width / picture.frame.width;
    // A text size of 60 becomes 120 pixels in a frame 2160 high.
    picture.fontSize = std::max(kSmallestFontSize, picture.frame.height / kReferenceFrameHeight * model.textSize.get());
    picture.lineSpacing = kLineSpacingFactor * picture.fontSize;
    picture.maxLineWidth = picture.frame.width * model.textWidthPercent.get() / 100;
    const TextMeasurer font(model.textFont.get(), picture.fontSize);
    // The offset counts downwards, so a position above 50 moves the text up: 60 in a frame 1080
    // high gives -108 plus a third of the capital height.
    picture.verticalOffset =
        (50 - model.textYPosition.get()) * picture.frame.height / 100 + font.capHeight() / 3;
    picture.text = sampleText(
        model.captionStyle(), [&](std::string_view text) { return font.advanceWidth(text); }, picture.maxLineWidth);
    return picture;
}

}  // namespace vantrel::DimensionsPreviewLayout
