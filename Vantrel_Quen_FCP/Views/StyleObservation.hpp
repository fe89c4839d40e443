#pragma once

#include "Platform/UI/ObserveValue.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

namespace vantrel {

// Calls `onChange` after every change of one of the model's eight text style values, for as long
// as `context` lives. Main thread.
template <typename Callback>
void observeTextStyle(QObject* context, AudioModel& model, Callback onChange) {
    const auto changed = [onChange](const auto&) { onChange(); };
    observeValue(context, model.textFont, changed);
    observeValue(context, model.textSize, changed);
    observeValue(context, model.textWidthPercent, changed);
    observeValue(context, model.textYPosition, changed);
    observeValue(context, model.textColorR, changed);
    observeValue(context, model.textColorG, changed);
    observeValue(context, model.textColorB, changed);
    observeValue(context, model.textColorA, changed);
}

// The same for the seven caption style values.
template <typename Callback>
void observeCaptionStyle(QObject* context, AudioModel& model, Callback onChange) {
    const auto changed = [onChange](const auto&) { onChange(); };
    observeValue(context, model.maxWordsPerLine, changed);
    observeValue(context, model.captionLines, changed);
    observeValue(context, model.allCaps, changed);
    observeValue(context, model.noGaps, changed);
    observeValue(context, model.censorProfanity, changed);
    observeValue(context, model.stripPunctuation, changed);
    observeValue(context, model.keepQuestionMarks, changed);
}

}  // namespace vantrel
