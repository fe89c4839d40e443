#pragma once

#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TextStyleSettings.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPTitleEffectValues.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLBuilder.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class AudioModel;
class TemplatePublishedParamsStore;

// What titles carry of their template: which template and text style titles use, the template's
// published parameters as name/key/value entries, and the outline and drop-shadow attributes of
// the text style. Everything is read afresh from the model and the parameter store. Main thread.
namespace TitleParameters {

// The host's Subtitle title for the import type `subtitles`, else the selected template.
CaptionTemplate activeTitleTemplate(const AudioModel& model);
// The Subtitle title's own text style for `subtitles`, else the model's text style.
TextStyleSettings activeTextStyle(const AudioModel& model, const TemplatePublishedParamsStore& store);
// The Subtitle title's font, size and colour parameters for `subtitles` (they reach the titles
// through its text style); empty otherwise.
std::set<std::string> excludedParamKeys(const AudioModel& model);
// The Subtitle title's text style from its stored parameters: width 100, position 50, and the font,
// size and colour its parameters give ("HelveticaNeue", 100 and white without them).
TextStyleSettings subtitleDefaultTextStyle(const TemplatePublishedParamsStore& store);

// The active template's parameters in use, as (name, key, value) entries, and its text size.
std::vector<FCPXMLBuilder::PublishedParamEntry> publishedParamEntries(const AudioModel& model,
                                                                      const TemplatePublishedParamsStore& store);
// The stroke and shadow attributes of enabled outline and drop-shadow groups, in order; empty when
// nothing applies.
std::vector<FCPXMLBuilder::TextStyleAttribute> outlineAndShadowAttributes(const AudioModel& model,
                                                                          const TemplatePublishedParamsStore& store);
// The active template's parameters as effect values of its titles: each parameter in use with the
// user's value (or its default) as a Motion snippet under its key in the effect, then the text size
// (not for subtitles). Empty without stored settings.
std::vector<FCPNativePasteboardBuilder::EffectValueEntry> templateEffectValues(const AudioModel& model,
                                                                               const TemplatePublishedParamsStore& store);
// The value of the active template's vertical-alignment menu; nothing without one.
std::optional<std::int64_t> verticalAlignmentTag(const AudioModel& model, const TemplatePublishedParamsStore& store);
// Stores the parameters of the host's own Subtitle title that the tool exposes, with the kinds,
// keys and defaults the tool gives them and a "Vertical Alignment" menu after the size; nothing
// when the host or its Subtitle title is not available.
void registerBuiltinSubtitleParameters(TemplatePublishedParamsStore& store, const TemplateFolders& folders);
// The font size of titles for a text size: its whole part, at least 10 below 11 and for a size that
// is not a number, at most 100000.
double titleFontSize(double textSize);

// outlineAndShadowAttributes, then bold "1" and lineSpacing "22" for subtitles.
std::vector<FCPXMLBuilder::TextStyleAttribute> titleTextStyleAttributes(const AudioModel& model,
                                                                        const TemplatePublishedParamsStore& store);

}  // namespace TitleParameters

}  // namespace vantrel
